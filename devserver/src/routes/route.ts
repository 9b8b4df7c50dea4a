import type { IncomingHttpHeaders } from 'node:http';

// One request as every route sees it: the path after its service prefix, and the whole body already read.
export interface RouteRequest {
  method: string;
  path: string;
  url: URL;
  headers: IncomingHttpHeaders;
  body: Buffer;
  remoteAddress: string;
}
