// A picture whose file cannot be read shows its name as text, never an empty
// frame: the reader, the slides, print and the portable page all give way to
// it the same way, whether it was embedded with ![[name]] or ![alt](path).
import { isLocalImageSource, pendingImageReference } from './image-source';

/** The class the renderer gives a picture embedded with ![[name]]. */
export const EMBED_CLASS = 'wikiembed';

/**
 * What stands for a picture that cannot be shown: its description (for an
 * embed, its file name unless the embed gives a caption), or else the name
 * of the file its source points at.
 */
export function missingPictureName(image: Element): string {
  const alt = image.getAttribute('alt')?.trim();
  if (alt) return alt;
  const shown = image.getAttribute('src') ?? '';
  let source = (pendingImageReference(shown) ?? shown).replace(/[?#].*$/, '');
  try {
    // The shell's addresses hold the whole path encoded.
    source = decodeURIComponent(source);
  } catch {
    // A source that does not decode names the file as written.
  }
  return source.split(/[\\/]/).pop() ?? '';
}

/**
 * Puts the name of a picture (see `missingPictureName`) in its place, as
 * text. Answers whether the element was a picture and so was replaced.
 */
export function showEmbedName(image: Element): boolean {
  if (image.tagName !== 'IMG') return false;
  const name = image.ownerDocument.createElement('span');
  name.className = 'wikiembed-missing';
  name.textContent = missingPictureName(image);
  image.replaceWith(name);
  return true;
}

/**
 * The HTML with each picture from a file beside the document that `readable`
 * refuses shown by its name; a failed check counts as refused. Pictures from
 * elsewhere (web addresses, data) are left as they are.
 */
export async function withMissingEmbedsNamed(html: string, readable: (source: string) => Promise<boolean>): Promise<string> {
  const template = document.createElement('template');
  template.innerHTML = html;
  const pictures = Array.from(template.content.querySelectorAll('img')).filter((image) => isLocalImageSource(image.getAttribute('src') ?? ''));
  if (pictures.length === 0) return html;
  for (const image of pictures) {
    const shown = await readable(image.getAttribute('src') ?? '').catch(() => false);
    if (!shown) showEmbedName(image);
  }
  return template.innerHTML;
}
