// Paths inside a published site: the rule every page, asset and archived
// file path passes, where a page lands, and paths between output files.

const MARKDOWN_EXTENSION = /\.(?:md|markdown|mdown|mkd)$/i;
const UNSAFE_DECODED = /[\u0000\r\n;&|`$<>\\?#]/;

export function isMarkdownPath(path: string): boolean {
  return MARKDOWN_EXTENSION.test(path);
}

/**
 * A relative web path, kept as written (percent-encoded or not): at most
 * 1024 characters, no backslash, no leading "/" or drive, and once decoded
 * no shell or URL metacharacters and no empty, "." or ".." segment.
 */
export function checkSiteWebPath(value: unknown, field = 'Bundle path'): string {
  if (typeof value !== 'string') throw new Error(`${field} must be text`);
  if (!value || value.length > 1024) throw new Error(`${field} is invalid`);
  if (value.includes('\\') || value.startsWith('/') || /^[A-Za-z]:/.test(value)) throw new Error(`${field} must be a relative web path`);
  let decoded: string;
  try {
    // A "%" without two hexadecimal digits after it is an ordinary character.
    decoded = decodeURIComponent(value.replace(/%(?![0-9A-Fa-f]{2})/g, '%25'));
  } catch {
    throw new Error(`${field} contains invalid URL encoding`);
  }
  if (UNSAFE_DECODED.test(decoded)) throw new Error(`${field} contains unsafe characters`);
  if (decoded.split('/').some((segment) => segment === '' || segment === '.' || segment === '..')) {
    throw new Error(`${field} must not traverse folders`);
  }
  return value;
}

/** Where a page lands: README or index becomes index.html in its folder, any other page its name with ".html". */
export function pagePathFor(path: string): string {
  const slash = path.lastIndexOf('/');
  const folder = path.slice(0, slash + 1);
  const name = path.slice(slash + 1);
  if (/^(?:readme|index)\.(?:md|markdown|mdown|mkd)$/i.test(name)) return `${folder}index.html`;
  return folder + name.replace(MARKDOWN_EXTENSION, '.html');
}

const segmentsOf = (path: string) => path.split('/').filter(Boolean);

/**
 * `path` resolved against `folder`: empty and "." segments dropped, ".."
 * climbs one folder; null when it would climb above the site's root.
 */
export function resolveSitePath(folder: string, path: string): string | null {
  const segments = segmentsOf(folder);
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (segments.length === 0) return null;
      segments.pop();
    } else segments.push(segment);
  }
  return segments.join('/');
}

/** The path from a folder to a file, both site paths: "../" for each folder left, then the rest of the target. */
export function relativeSitePath(fromFolder: string, targetPath: string): string {
  const from = segmentsOf(fromFolder);
  const to = segmentsOf(targetPath);
  let common = 0;
  while (common < from.length && common < to.length - 1 && from[common] === to[common]) common += 1;
  const relative = [...from.slice(common).map(() => '..'), ...to.slice(common)].join('/');
  return relative || (to[to.length - 1] ?? '');
}

/** The folder part of a site path ("" at the root). */
export function siteFolderOf(path: string): string {
  return path.slice(0, Math.max(path.lastIndexOf('/'), 0));
}

/** Each segment percent-encoded, for use as an address. */
export function encodeSitePath(path: string): string {
  return path.split('/').map(encodeURIComponent).join('/');
}
