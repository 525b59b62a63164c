// A picture embedded with ![[name]] whose file cannot be read shows its name
// as text, never an empty frame: the reader, the slides, print and the
// portable page all give way to it the same way.

/** The class the renderer gives a picture embedded with ![[name]]. */
export const EMBED_CLASS = 'wikiembed';

/**
 * Puts the name of an embedded picture (its description, which is its file
 * name unless the embed gives a caption) in its place, as text. Pictures
 * written otherwise are left as they are; answers whether it was replaced.
 */
export function showEmbedName(image: Element): boolean {
  if (image.tagName !== 'IMG' || !image.classList.contains(EMBED_CLASS)) return false;
  const name = image.ownerDocument.createElement('span');
  name.className = 'wikiembed-missing';
  name.textContent = image.getAttribute('alt') ?? '';
  image.replaceWith(name);
  return true;
}

/**
 * The HTML with each embedded picture that `readable` refuses shown by its
 * name; a failed check counts as refused.
 */
export async function withMissingEmbedsNamed(html: string, readable: (source: string) => Promise<boolean>): Promise<string> {
  const template = document.createElement('template');
  template.innerHTML = html;
  const embeds = Array.from(template.content.querySelectorAll(`img.${EMBED_CLASS}`));
  if (embeds.length === 0) return html;
  for (const image of embeds) {
    const shown = await readable(image.getAttribute('src') ?? '').catch(() => false);
    if (!shown) showEmbedName(image);
  }
  return template.innerHTML;
}
