// The queue as the inbox shows it: the counts, then one card per item,
// oldest first. Queued texts are set as text, never as markup.
import { bindText } from '../i18n';
import { element } from './capture-dialog';
import { MOBILE_CAPTURE_KINDS, type CaptureStats, type MobileCaptureItem } from './mobile-capture';

const PREVIEW_LINES = 3;

/** The card's heading: the title, a search's query, else the kind's name (null). */
export function captureTitle(item: MobileCaptureItem): string | null {
  if (item.kind === 'search') return item.query || null;
  return item.title || null;
}

/** At most three lines of what the item holds. */
export function capturePreview(item: MobileCaptureItem): string {
  const full =
    item.kind === 'quick-note' ? item.markdown : item.kind === 'read-later' ? item.excerpt || item.markdown || item.path : item.root ? `${item.query} · ${item.root}` : item.query;
  return full.split(/\r\n|\n|\r/).slice(0, PREVIEW_LINES).join('\n');
}

export function renderCounts(container: HTMLElement, stats: CaptureStats): void {
  container.replaceChildren();
  const total = element('span', { class: 'brin-capture-total' });
  bindText(total, 'capture.total', { count: stats.items });
  container.append(total);
  for (const kind of MOBILE_CAPTURE_KINDS) {
    const count = element('span', { 'data-kind': kind });
    bindText(count, `capture.count.${kind}`, { count: stats.byKind[kind] });
    container.append(count);
  }
}

/** Fills `list` with the items; `onRemove` is called with the id of the card whose button was pressed. */
export function renderCaptureList(list: HTMLUListElement, items: MobileCaptureItem[], onRemove: (id: string) => void): HTMLButtonElement[] {
  list.replaceChildren();
  if (!items.length) {
    const empty = element('li', { class: 'brin-capture-empty' });
    bindText(empty, 'capture.empty');
    list.append(empty);
    return [];
  }
  return items.map((item) => {
    const card = element('li', { class: 'brin-capture-item', 'data-id': item.id, 'data-kind': item.kind });
    const title = element('strong', { class: 'brin-capture-item-title' });
    const heading = captureTitle(item);
    if (heading === null) bindText(title, `capture.kind.${item.kind}`);
    else title.textContent = heading;
    const meta = element('span', { class: 'panel-note brin-capture-item-meta' });
    const kind = element('span');
    bindText(kind, `capture.kind.${item.kind}`);
    const time = element('span');
    bindText(time, 'capture.timestamp', { date: new Date(item.createdAt) });
    meta.append(kind, time);
    if (item.attempts > 0) {
      const attempts = element('span');
      bindText(attempts, 'capture.attempts', { count: item.attempts });
      meta.append(attempts);
    }
    const remove = element('button', { type: 'button', class: 'brin-capture-remove' });
    bindText(remove, 'capture.remove');
    remove.addEventListener('click', () => onRemove(item.id));
    const preview = element('p', { class: 'brin-capture-preview' });
    preview.textContent = capturePreview(item);
    card.append(title, meta, remove, preview);
    list.append(card);
    return remove;
  });
}
