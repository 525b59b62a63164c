// The Board view: note cards on a dotted board, dragged to arrange them,
// with the board's export and import as a file.
import { lookupMessage } from '../../i18n';
import { button, el, select, setStatus } from '../dom';
import { failureText, KnowledgeError } from '../failures';
import { noteChoices, noteName } from '../note-row';
import type { PanelContext } from '../panel-context';
import { BOARD_FILE_NAME, BOARD_MAX_X, BOARD_MAX_Y, parseBoard, serializeBoard, withCard, type BoardCard } from '../state';

const clamp = (value: number, high: number) => Math.min(high, Math.max(0, Math.round(value)));

export function drawBoardView(context: PanelContext): HTMLElement[] {
  const token = context.drawing;
  const documents = context.index?.documents ?? [];
  const choice = select('knowledge.boardNote', noteChoices(documents), context.selected?.path);
  const status = el('p', { className: 'sk-status', attrs: { role: 'status' } });
  const redraw = () => {
    if (context.isCurrent(token)) context.render();
  };

  const add = button({ key: 'knowledge.addNote' }, async () => {
    const document = documents.find((entry) => entry.path === choice.value);
    if (!document) return;
    if (await context.change((state) => withCard(state, { path: document.path, title: noteName(document) }), status)) redraw();
  });
  const importButton = button({ key: 'knowledge.importJson' }, async () => {
    try {
      const source = await context.importBoard();
      if (source === null) return;
      const cards = parseBoard(source);
      if (!cards) throw new KnowledgeError('invalidBoard');
      if (await context.change((state) => ({ ...state, board: { cards } }), status)) redraw();
    } catch (error) {
      if (context.isCurrent(token)) setStatus(status, failureText(error), true);
    }
  });
  const exportButton = button({ key: 'knowledge.exportJson' }, async () => {
    try {
      await context.exportBoard(serializeBoard(context.state.board.cards), BOARD_FILE_NAME);
    } catch (error) {
      if (context.isCurrent(token)) setStatus(status, failureText(error), true);
    }
  });

  const cards = context.state.board.cards;
  setStatus(status, lookupMessage('knowledge.cardsCount', { count: cards.length }));
  const board = el('div', { className: 'sk-board', attrs: { role: 'group' }, keyAttrs: { 'aria-label': 'knowledge.boardLabel' } });
  board.append(...cards.map((card) => cardElement(context, card, status)));
  const scroller = el('div', { className: 'sk-board-scroll', attrs: { tabindex: '0' }, keyAttrs: { 'aria-label': 'knowledge.scrollBoard' } }, [board]);
  return [el('div', { className: 'sk-toolbar' }, [choice, add, importButton, exportButton]), status, scroller];
}

function cardElement(context: PanelContext, card: BoardCard, status: HTMLElement): HTMLElement {
  const token = context.drawing;
  const element = el('article', { className: 'sk-card', attrs: { 'data-card': card.id } }, [
    el('strong', { className: 'sk-card-title', text: card.title }),
    el('span', { className: 'sk-card-path', text: card.path }),
    el('span', { className: 'sk-card-actions' }, [
      button({ key: 'knowledge.open' }, () => context.openFile(card.path)),
      button({ key: 'knowledge.remove' }, async () => {
        const removed = await context.change((state) => ({ ...state, board: { cards: state.board.cards.filter((entry) => entry.id !== card.id) } }), status);
        if (removed && context.isCurrent(token)) context.render();
      }),
    ]),
  ]);
  const place = (x: number, y: number) => {
    element.style.left = `${x}px`;
    element.style.top = `${y}px`;
  };
  // Where the card is stored; a drag starts from here and falls back here when storing fails.
  const at = { x: card.x, y: card.y };
  place(at.x, at.y);
  element.style.width = `${card.width}px`;

  let drag: { pointer: number; startX: number; startY: number; x: number; y: number } | null = null;
  element.addEventListener('pointerdown', (event) => {
    if ((event.target as Element).closest('button') || drag) return;
    drag = { pointer: event.pointerId, startX: event.clientX, startY: event.clientY, x: at.x, y: at.y };
    element.setPointerCapture?.(event.pointerId);
    element.classList.add('sk-dragging');
    event.preventDefault();
  });
  element.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    drag.x = clamp(at.x + event.clientX - drag.startX, BOARD_MAX_X);
    drag.y = clamp(at.y + event.clientY - drag.startY, BOARD_MAX_Y);
    place(drag.x, drag.y);
  });
  const finish = async (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    const { x, y } = drag;
    drag = null;
    element.classList.remove('sk-dragging');
    const stored = await context.change(
      (state) => ({ ...state, board: { cards: state.board.cards.map((entry) => (entry.id === card.id ? { ...entry, x, y } : entry)) } }),
      status,
    );
    if (stored) Object.assign(at, { x, y });
    else place(at.x, at.y);
  };
  element.addEventListener('pointerup', (event) => void finish(event));
  element.addEventListener('pointercancel', (event) => void finish(event));
  return element;
}
