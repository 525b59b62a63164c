// Build-time helper: the browser edition's copy of the extension sandbox
// page, made from the same source the desktop program compiles in. The
// desktop copy is the bare page; the browser copy wraps the same items in
// html and head elements and ends with an empty body.
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

export const SANDBOX_FILE_NAME = 'plugin-sandbox.html';

/** Wraps the bare page: doctype first, everything else inside the head. */
export function browserSandboxPage(page: string): string {
  const doctype = '<!doctype html>\n';
  if (!page.startsWith(doctype)) throw new Error('The sandbox page must begin with its doctype');
  return `${doctype}<html>\n<head>\n${page.slice(doctype.length)}</head>\n<body></body>\n</html>\n`;
}

/** Emits plugin-sandbox.html beside the entry page. */
export function sandboxPagePlugin(source: string): Plugin {
  return {
    name: 'brindlemar-sandbox-page',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: SANDBOX_FILE_NAME, source: browserSandboxPage(readFileSync(source, 'utf8')) });
    },
  };
}
