// Loads the diagram library on first use, as its own chunks, and
// configures it once for every caller on the page.

import type { Mermaid } from 'mermaid';

let loading: Promise<Mermaid> | null = null;

export function loadMermaid(): Promise<Mermaid> {
  loading ??= import('mermaid').then(
    ({ default: mermaid }) => {
      mermaid.initialize({
        startOnLoad: false,
        securityLevel: 'strict',
        suppressErrorRendering: true,
        theme: 'base',
        fontFamily: 'inherit',
        maxTextSize: 100_000,
        // Labels as SVG text: HTML labels inside foreignObject are misplaced by the desktop
        // engine (only a sliver shows) and are lost by most viewers of exported SVG files.
        htmlLabels: false,
        flowchart: { htmlLabels: false },
        // Keys a document's init directive may not change: the library's own, then HTML
        // labels (markup in labels) and the styling keys, through which a diagram could
        // load outside style sheets and fonts (`url(https://…)` in an exported SVG).
        secure: [
          'secure',
          'securityLevel',
          'startOnLoad',
          'maxTextSize',
          'suppressErrorRendering',
          'maxEdges',
          'htmlLabels',
          'flowchart',
          'themeCSS',
          'themeVariables',
          'fontFamily',
        ],
      });
      return mermaid;
    },
    (error: unknown) => {
      // A failed load (a missing chunk after an update) may succeed later.
      loading = null;
      throw error;
    },
  );
  return loading;
}
