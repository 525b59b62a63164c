// The KaTeX stylesheet of exports with its WOFF2 fonts inlined, so a
// portable page shows mathematics without any other file.

import katexStylesheet from 'katex-export/dist/katex.min.css?raw';

// Each font as a base64 data URL, made by the build; a chunk of its own,
// loaded only for a page that shows mathematics.
const fontFiles = import.meta.glob<string>('../../node_modules/katex-export/dist/fonts/*.woff2', {
  query: '?inline',
  import: 'default',
});

let inlined: Promise<string> | null = null;

/** The KaTeX stylesheet whose font faces each use one inlined WOFF2 source. */
export function inlineKatexCss(): Promise<string> {
  inlined ??= Promise.all(Object.entries(fontFiles).map(async ([path, load]) => [path.slice(path.lastIndexOf('/') + 1), await load()] as const)).then(
    (fonts) => {
      const fontDataUrls = new Map(fonts);
      return katexStylesheet.replace(/@font-face\s*\{[^}]*\}/g, (face) =>
        face.replace(/src:[^;}]*/, (sources) => {
          const file = /url\((?:fonts\/)?([^)]+\.woff2)\)/.exec(sources)?.[1];
          const dataUrl = file ? fontDataUrls.get(file) : undefined;
          return dataUrl ? `src:url(${dataUrl}) format("woff2")` : sources;
        }),
      );
    },
  );
  // A failed load may be tried again by a later export.
  inlined.catch(() => (inlined = null));
  return inlined;
}
