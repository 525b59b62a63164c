// A stand-in for a compatible collaboration server on the loopback address:
// it authenticates each client by its token, answers "ready" with the
// token's role, and relays every frame to the other authenticated clients.
import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

const PROTOCOL = 'brindlemar.collaboration-server/v1';

export interface CollaborationServer {
  port: number;
  /** Frames received from clients, in order. */
  received: Record<string, unknown>[];
  /** Closes every client connection, as a server restart would. */
  dropAll(): void;
  close(): Promise<void>;
}

/** Listens on 127.0.0.1; `roles` maps each accepted token to the role it grants. */
export async function startCollaborationServer(roles: Record<string, string>): Promise<CollaborationServer> {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise<void>((ready) => server.once('listening', () => ready()));
  const clients = new Map<WebSocket, { actorId: string; role: string }>();
  const received: Record<string, unknown>[] = [];
  server.on('connection', (socket) => {
    socket.on('message', (data) => {
      let frame: Record<string, unknown>;
      try {
        frame = JSON.parse(String(data));
      } catch {
        return;
      }
      received.push(frame);
      if (frame.protocol !== PROTOCOL) return;
      if (frame.type === 'authenticate') {
        const role = roles[String(frame.token)];
        if (!role) return socket.close(4001, 'unknown token');
        const actorId = String(frame.actorId);
        clients.set(socket, { actorId, role });
        socket.send(JSON.stringify({ protocol: PROTOCOL, type: 'ready', actorId, role }));
        return;
      }
      const sender = clients.get(socket);
      if (frame.type !== 'message' || !sender) return;
      for (const [other] of clients) {
        if (other !== socket) other.send(JSON.stringify({ protocol: PROTOCOL, type: 'message', actorId: sender.actorId, role: sender.role, message: frame.message }));
      }
    });
    socket.on('close', () => clients.delete(socket));
  });
  return {
    port: (server.address() as AddressInfo).port,
    received,
    dropAll() {
      for (const socket of server.clients) socket.terminate();
    },
    close: () =>
      new Promise<void>((done) => {
        for (const socket of server.clients) socket.terminate();
        server.close(() => done());
      }),
  };
}
