import type { ServerClient } from "../server/server-client";
import { serverErrorCode } from "../server/server-error";
import type { ChatTransport } from "./chat-call";

/** The chat's request to the company server's "ai-chat" function, with the signed-in user's session. */
export function serverChatTransport(client: ServerClient): ChatTransport {
  return {
    post: (body, signal, timeoutMs) =>
      client.openFunction("ai-chat", body, { headers: { accept: "text/event-stream" }, signal, timeoutMs }),
    errorCode: serverErrorCode,
  };
}
