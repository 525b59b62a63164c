// Small pieces of the shell's dialog and file services shared by the desktop members.
import type { HostTransport } from '../../host/transport';

/** A dialog answer: one path, or null when cancelled (a list is reduced to its first path). */
export function onePath(answer: unknown): string | null {
  if (typeof answer === 'string' && answer) return answer;
  if (Array.isArray(answer) && typeof answer[0] === 'string') return answer[0];
  return null;
}

/** Reads a file's bytes through the shell's file service. */
export async function readShellFile(transport: Pick<HostTransport, 'invoke'>, path: string): Promise<Uint8Array> {
  const bytes = await transport.invoke('plugin:fs|read_file', { path });
  if (bytes instanceof Uint8Array) return bytes;
  throw new Error(`The shell answered no bytes for ${path}`);
}

/**
 * Writes a file through the shell's file service: the bytes travel as the
 * call's body and the path rides in a header. With `createNew` an existing
 * file is refused instead of replaced.
 */
export async function writeShellFile(
  transport: Pick<HostTransport, 'invoke'>,
  operation: 'write_file' | 'write_text_file',
  path: string,
  bytes: Uint8Array,
  options?: { createNew?: boolean },
): Promise<void> {
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  if (options?.createNew) headers.options = JSON.stringify({ createNew: true });
  await transport.invoke(`plugin:fs|${operation}`, bytes as unknown as Record<string, unknown>, { headers });
}
