// Saving a finished text where the user picks: the save dialog, then the write.
import type { ExportHost } from './ports';

/** How a save ended: the dialog closed, the file written, or the write refused with its reason. */
export type SaveTextOutcome = { cancelled: true } | { ok: true; outputPath: string } | { ok: false; error: string };

/**
 * Asks where to save `text` under the suggested `name` and writes it there.
 * An aborted `signal` rejects after the dialog answers, before anything is
 * written; a host without a save dialog rejects before asking.
 */
export async function saveTextAs(host: Pick<ExportHost, 'saveAsDialog' | 'writeFile'>, name: string, text: string, signal?: AbortSignal): Promise<SaveTextOutcome> {
  if (!host.saveAsDialog) throw new Error('Saving a copy is not available here');
  const outputPath = await host.saveAsDialog(name);
  signal?.throwIfAborted();
  if (!outputPath) return { cancelled: true };
  const written = await host.writeFile(outputPath, text);
  return written.ok ? { ok: true, outputPath } : { ok: false, error: written.error };
}
