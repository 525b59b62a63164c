// The page of bench/private-folder-bench.mjs: a private folder in memory with
// one document, and the two steps the user waits for in the panel.
import { createMemoryFolderIO, initializePrivateFolder, openPrivateFolder } from '../../web/trust/private-folder';

const PASSWORD = 'a benchmark passphrase';

async function prepare(text: string, iterations: number) {
  const io = createMemoryFolderIO();
  const session = await initializePrivateFolder({ io, password: PASSWORD, iterations });
  await session.writeDocument('bench.md', text);
  return io;
}

/** Milliseconds for unlocking (key derivation and key check) and for "Check now" (read, authenticate, decrypt, compare). */
async function measure({ bytes, iterations }: { bytes: number; iterations: number }) {
  const line = 'A line of the benchmark document with some *Markdown* in it.\n';
  const text = line.repeat(Math.ceil(bytes / line.length)).slice(0, bytes);
  const io = await prepare(text, iterations);
  const unlockStart = performance.now();
  const session = await openPrivateFolder({ io, password: PASSWORD });
  const unlock = performance.now() - unlockStart;
  const checkStart = performance.now();
  const record = await session.readDocument('bench.md');
  const same = record?.content === text;
  const check = performance.now() - checkStart;
  if (!same) throw new Error('the document did not read back');
  return { unlock, check };
}

Object.assign(window, { privateFolderBench: { measure } });
document.body.dataset.ready = 'true';
