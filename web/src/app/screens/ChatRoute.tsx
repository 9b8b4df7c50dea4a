import { ChatScreen } from "../../chat/ChatScreen";
import { useUploadOpener } from "../upload-opener";

/** The chat with the frame's upload dialog behind its attach control. */
export function ChatRoute() {
  const uploads = useUploadOpener();
  return (
    <>
      <ChatScreen attachFile={uploads.open} />
      {uploads.dialog}
    </>
  );
}
