// A stand-in `pandoc` that converts for real: Pandoc 3 compiled to
// WebAssembly (npm `pandoc-wasm`), whose only files are the document it is
// handed, as a sandboxed run's. It takes the argument list the program
// passes (input first; --from, --to, --output, --standalone, --mathml, --sandbox) and
// refuses a run that is not sandboxed.
import { readFileSync, writeFileSync } from 'node:fs';
import { convert } from 'pandoc-wasm';

const [input, ...rest] = process.argv.slice(2);
/** @param {string} name */
const value = (name) => rest[rest.indexOf(name) + 1];
if (!rest.includes('--sandbox')) {
  process.stderr.write('the stand-in engine runs only sandboxed\n');
  process.exit(3);
}
const output = `out.${value('--to')}`;
const options = {
  from: value('--from'),
  to: value('--to'),
  standalone: rest.includes('--standalone'),
  'output-file': output,
  ...(rest.includes('--mathml') ? { 'html-math-method': { method: 'mathml' } } : {}),
};
const result = await convert(options, readFileSync(input, 'utf8'), {});
const written = result.files[output];
if (!written) {
  process.stderr.write(result.stderr || 'no output\n');
  process.exit(1);
}
writeFileSync(value('--output'), new Uint8Array(await written.arrayBuffer()));
