// Markdown rendering: the shared Markdown readers, this program's syntax
// extensions (wiki links, citations, callouts, diagram fences), diagrams,
// the article renderer with its HTML and print outputs, and the slide
// presentation. The diagram library is loaded on first use only.

export {
  /**
   * Splits a text into front matter and body. Front matter exists only when the text opens
   * (after an optional byte-order mark) with "---" and a line break and a later line of "---"
   * or "..." closes it; otherwise the front matter is empty. The parts always join back to the input.
   */
  splitFrontMatter,
  /** Concatenates front matter and body unchanged. */
  joinFrontMatter,
  type FrontMatterSplit,
} from './front-matter';

export {
  /**
   * The markdown-it block tokens of a text (raw HTML off, no extensions); block tokens carry
   * a line `map` of [first line, end line). The front matter is not split off.
   */
  parseMarkdownBlocks,
  /**
   * The headings of a document in order. `position` is the offset in the whole text (front
   * matter included) of the heading's first line; headings inside code blocks are not headings.
   */
  scanMarkdownHeadings,
  /**
   * The local images of a document, each normalised path once, in order. Absolute paths,
   * drive letters, addresses with a scheme and any path with a ".." segment are left out.
   */
  extractLocalImageReferences,
  type MarkdownHeading,
  type LocalImageReference,
} from './markdown-blocks';

export {
  /**
   * A render environment for markdown-it with the extension state. Without options: no
   * bibliography, the title "References" and no wiki-link resolver. The bibliography may be
   * BibTeX or CSL-JSON text, a map, a list of entries or an object keyed by citation key.
   */
  createMarkdownRenderEnv,
  EXTENSION_STATE_KEY,
  type MarkdownRenderEnv,
  type MarkdownRenderEnvOptions,
  type WikiLink,
  type WikiLinkResolver,
} from './render-env';

export {
  /**
   * Adds the wiki-link, citation and callout rules and the diagram fence renderer to a
   * markdown-it instance. An environment lacking the extension state gets the defaults on
   * first use, so wiki links then use `wikiTargetToHtmlHref`.
   */
  installMarkdownExtensions,
} from './extensions';

export {
  /**
   * The default address of a wiki link: "Notes/Plan#Next Steps" gives "Notes/Plan.html#next-steps",
   * "#Intro" gives "#intro"; ".md" becomes ".html", another short extension is kept.
   */
  wikiTargetToHtmlHref,
  /** Reads the inner text of a wiki link (target, path, heading, label); null when its target is empty or holds brackets or line breaks. */
  parseWikiLink,
  /** Whether a wiki embed of the path shows a local picture in place (any other embed is a link to its target). */
  embedsPicture,
} from './wiki-link';

export {
  /**
   * The HTML with each picture embedded with ![[name]] that `readable` refuses shown by its name, as text
   * (a failed check refuses); HTML without such pictures comes back as it was.
   */
  withMissingEmbedsNamed,
  /** Puts an embedded picture's name in its place as text; other pictures stay. Answers whether it did. */
  showEmbedName,
} from './missing-embed';

export {
  /** The bibliography section for what was cited while rendering with `env`; empty text when nothing known was cited. */
  renderBibliography,
} from './citation';

export {
  /** Reads BibTeX text into entries; broken entries are skipped, never fatal. */
  parseBibtex,
} from './bibtex';

export { type BibliographyEntry, type BibliographyInput } from './bibliography';

export {
  /** Selector of diagram blocks still waiting for rendering. */
  PENDING_MERMAID_SELECTOR,
  /**
   * The one diagram-fence rule: an info string that, trimmed and lower-cased, is "mermaid" or
   * begins with "mermaid" and a blank.
   */
  isDiagramFence,
  /**
   * Calls `loader` (once, only when the root holds pending blocks) for a render hook and runs
   * it on each pending block in document order; each block is marked "rendered" or "error".
   * A failing block is recorded, not thrown. Throws when the loader or its answer is no function.
   */
  renderPendingMermaidBlocks,
  type MermaidRenderRecord,
  type MermaidRenderRequest,
  type MermaidRenderHook,
} from './diagram-fence';

export {
  /**
   * Renders every pending diagram under `root` in place; the status caption becomes "Diagram",
   * or "Diagram source" beside an error element. Rejects only when the diagram library cannot load.
   */
  hydrateMermaid,
  /** HTML with its pending diagrams rendered; text without pending diagrams comes back unchanged. */
  renderMermaidInHtml,
  /**
   * Always answers null at once. For a diagram language it renders in the background, one
   * render at a time, and hands `callback` the rendered element or an error element.
   */
  renderMermaidCodePreview,
} from './mermaid-hydrate';

export {
  /**
   * Replaces each diagram fence by an image of a generated SVG asset (diagram-1.svg, …) kept
   * under "brindlemar-export-diagrams/". Throws, with nothing partial, past 128 diagrams, past
   * 1,000,000 characters of sources or 16 MiB of SVG, or when a render is not SVG.
   */
  renderMermaidInMarkdown,
  EXPORT_DIAGRAM_FOLDER,
  type DiagramAsset,
  type DiagramExportRewrite,
  type DiagramExportOptions,
} from './mermaid-markdown';

export {
  /**
   * The document (front matter dropped) as article HTML with heading ids, math, highlighted
   * code, "[toc]" paragraphs replaced by the table of contents, and the bibliography appended
   * unless `appendBibliography` is false. Rendering errors reach the caller.
   */
  renderArticle,
  /**
   * Loads the highlighting of the languages the document's fences name (by name or alias),
   * each a chunk of its own. Await it before `buildExportHTML`, `buildPrintParts` or
   * `presentMarkdown`: until then those fences render as plain code.
   */
  loadFenceLanguages,
  type ArticleOptions,
} from './article';

export {
  /**
   * The theme values of an appearance (publication, minimal, paper, dark) over the defaults
   * and the caller's values; no appearance keeps the caller's. Throws "Unsupported HTML appearance: …".
   */
  resolveHtmlExportTheme,
  /** True for a #rrggbb colour of luminance below one half; other colour forms count as light. */
  isDarkBackground,
  HTML_APPEARANCES,
  DEFAULT_ARTICLE_THEME,
  type ArticleTheme,
} from './export-theme';

export {
  /**
   * A complete HTML page of the document. Pending diagrams stay marked for `renderMermaidInHtml`;
   * a document with math carries `KATEX_CSS_PLACEHOLDER` for `makePortableExport`.
   */
  buildExportHTML,
  /** The title, article HTML and print stylesheet (white page, dark text) for the print window. */
  buildPrintParts,
  /**
   * Inlines the KaTeX stylesheet where the page asks for it and, with `embedImage`, replaces
   * each local image by the data URL it answers; no answer or a failure leaves the image linked
   * and counts it as skipped.
   */
  makePortableExport,
  /** True unless the profile's HTML part sets `selfContained` to false. */
  shouldEmbedLocalImages,
  /** True when the text holds `$$…$$` or `$…$` on one line. */
  containsMath,
  KATEX_CSS_PLACEHOLDER,
  type ExportHtmlOptions,
  type PrintOptions,
  type PrintParts,
  type PortableExport,
  type PortableExportOptions,
} from './export-html';

export {
  /**
   * The KaTeX stylesheet of exports with each of its fonts inlined as a WOFF2 data URL; the
   * fonts are loaded on the first call, so only documents with math fetch them.
   */
  inlineKatexCss,
} from './katex-css';

export {
  /** FNV-1a over a text's code points, in base 36: the short stable key of a text. */
  keyHash,
} from './key-hash';

export {
  /**
   * Shows the document as a full-window slide presentation (`#presentation-view`): level 1–2
   * headings and thematic breaks start slides, keys move and Escape closes, focus returns to
   * where it was. A document without content gives one empty slide.
   */
  presentMarkdown,
  type Presentation,
  type PresentationOptions,
  type ReadAssetDataUrl,
} from './presentation';
