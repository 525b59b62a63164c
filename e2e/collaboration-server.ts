// A stand-in for a compatible collaboration server on the loopback address:
// it authenticates each client by its token (closing with 4001 for a token it
// does not know), answers "ready" with the token's role, and relays every
// frame to the other authenticated clients. Like any relay, it keeps no
// history: a client that is away misses what is sent meanwhile.
import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

const PROTOCOL = 'brindlemar.collaboration-server/v1';

export interface CollaborationServer {
  port: number;
  /** Frames received from clients, in order. */
  received: Record<string, unknown>[];
  /** Closes every client connection, as a server restart would. */
  dropAll(): void;
  /**
   * Closes the connection of `actorId` and keeps it out, its authentication
   * unanswered, until the answered function is called.
   */
  drop(actorId: string): () => void;
  close(): Promise<void>;
}

/** Listens on 127.0.0.1; `roles` maps each accepted token to the role it grants. */
export async function startCollaborationServer(roles: Record<string, string>): Promise<CollaborationServer> {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise<void>((ready) => server.once('listening', () => ready()));
  const clients = new Map<WebSocket, { actorId: string; role: string }>();
  const received: Record<string, unknown>[] = [];
  /** The clients kept out, with the authentications they wait on. */
  const keptOut = new Map<string, (() => void)[]>();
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
        const admit = () => {
          if (socket.readyState !== socket.OPEN) return;
          clients.set(socket, { actorId, role });
          socket.send(JSON.stringify({ protocol: PROTOCOL, type: 'ready', actorId, role }));
        };
        const waiting = keptOut.get(actorId);
        if (waiting) waiting.push(admit);
        else admit();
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
    drop(actorId) {
      keptOut.set(actorId, []);
      for (const [socket, client] of clients) if (client.actorId === actorId) socket.terminate();
      return () => {
        const waiting = keptOut.get(actorId) ?? [];
        keptOut.delete(actorId);
        for (const admit of waiting) admit();
      };
    },
    close: () =>
      new Promise<void>((done) => {
        for (const socket of server.clients) socket.terminate();
        server.close(() => done());
      }),
  };
}
