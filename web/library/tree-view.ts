// Draws the folder tree of the Files view. Names come from the disk and are
// only ever set as text.
import { baseName } from '../core';
import { joinPath } from '../core/paths';
import { bindAttribute, bindText } from '../i18n';
import { BROWSER_LIBRARY, type RemovalMode } from './library-paths';
import { drawRows, refreshRows, type Rows } from './windowed-rows';

/**
 * One entry of the workspace tree as `readFolder` returns it: a folder, a
 * document, a link to a folder the walk did not enter (it leads back to a
 * folder listed already), or, last, the mark of a walk cut at its bound.
 */
export interface TreeNode {
  type: 'dir' | 'file' | 'link' | 'more';
  name: string;
  path: string;
  /** A folder reached through a link. */
  link?: boolean;
  children?: TreeNode[];
}

/**
 * The tree of a `readFolder` answer for `folder`. The desktop's entries carry
 * only their names and get their paths here; entries of no known type or
 * without a name are left out.
 */
export function treeOf(answer: unknown, folder: string): TreeNode[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((entry: unknown): TreeNode[] => {
    const { type, name, path, link, children } = (entry ?? {}) as Record<string, unknown>;
    if (type === 'more') return [{ type, name: '', path: '' }];
    if ((type !== 'dir' && type !== 'file' && type !== 'link') || typeof name !== 'string') return [];
    const node: TreeNode = { type, name, path: typeof path === 'string' ? path : joinPath(folder, name) };
    if (link === true) node.link = true;
    if (type === 'dir') node.children = treeOf(children, node.path);
    return [node];
  });
}

export interface TreeDrawing {
  folder: string;
  nodes: readonly TreeNode[];
  /** True when the tree could not be read (no "empty folder" line then). */
  failed: boolean;
  /** Folder paths whose subtree is open; changed in place as the user opens and closes folders. */
  expanded: Set<string>;
  /** Changed in place by `markActiveFile`. */
  activeFile: string | null;
  /** The box the tree scrolls in; a long list draws only the rows in its view. */
  scroller: HTMLElement | null;
  /** Gives every document a remove button (browser edition). */
  removable: boolean;
  removalMode(path: string): RemovalMode;
  onOpen(path: string): void;
  onRemove(path: string, mode: RemovalMode, button: HTMLButtonElement): void;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  return node;
}

const drawings = new WeakMap<HTMLElement, TreeDrawing>();
const rowsOf = new WeakMap<HTMLUListElement, Rows>();

// A folder's entries are drawn when it is first opened: a big folder's
// closed subfolders add nothing to the page.
function drawFolder(node: TreeNode, drawing: TreeDrawing): HTMLLIElement {
  const item = element('li', 'tree-dir');
  const label = element('button', 'tree-label dir');
  label.type = 'button';
  const chevron = element('span', 'chevron');
  chevron.setAttribute('aria-hidden', 'true');
  const name = element('span', 'name');
  name.textContent = node.name;
  label.append(chevron, name);
  if (node.link) label.append(linkMark());
  item.append(label);
  let list: HTMLUListElement | null = null;
  const show = (open: boolean) => {
    if (open && !list) {
      list = drawList(node.children ?? [], drawing);
      item.append(list);
    }
    if (list) list.hidden = !open;
    chevron.textContent = open ? '▾' : '▸';
    label.setAttribute('aria-expanded', String(open));
  };
  show(drawing.expanded.has(node.path));
  label.addEventListener('click', () => {
    const open = !drawing.expanded.has(node.path);
    if (open) drawing.expanded.add(node.path);
    else drawing.expanded.delete(node.path);
    show(open);
    // The rows below moved: long lists draw what is now in view.
    if (drawing.scroller) refreshRows(drawing.scroller);
  });
  return item;
}

function linkMark(): HTMLSpanElement {
  const mark = element('span', 'tree-link-mark');
  mark.textContent = '↪';
  mark.setAttribute('aria-hidden', 'true');
  return mark;
}

// A link leading back to a folder listed already: shown, never opened.
function drawLink(node: TreeNode): HTMLLIElement {
  const item = element('li', 'tree-link');
  const name = element('span', 'name');
  name.textContent = node.name;
  item.append(linkMark(), name);
  bindAttribute(item, 'title', 'sidebar.folderLink');
  return item;
}

function drawMore(count: number): HTMLLIElement {
  const item = element('li', 'tree-more');
  bindText(item, 'sidebar.treeCut', { count });
  return item;
}

function drawFile(node: TreeNode, drawing: TreeDrawing): HTMLLIElement {
  const item = element('li', 'tree-file');
  const label = element('button', 'tree-label file');
  label.type = 'button';
  label.dataset.path = node.path;
  // In its own box, so that a long name ends in "…" (text straight in a
  // flex box is cut mid-letter).
  const name = element('span', 'name');
  name.textContent = node.name;
  label.append(name);
  label.classList.toggle('active', node.path === drawing.activeFile);
  label.addEventListener('click', () => drawing.onOpen(node.path));
  item.append(label);
  if (drawing.removable) {
    const mode = drawing.removalMode(node.path);
    const remove = element('button', 'tree-file-remove');
    remove.type = 'button';
    remove.textContent = '×';
    bindAttribute(remove, 'aria-label', `sidebar.${mode}`, { name: node.name });
    bindAttribute(remove, 'title', `sidebar.${mode}`, { name: node.name });
    remove.addEventListener('click', () => drawing.onRemove(node.path, mode, remove));
    item.append(remove);
  }
  return item;
}

function drawNode(node: TreeNode, drawing: TreeDrawing): HTMLLIElement | null {
  if (node.type === 'dir') return drawFolder(node, drawing);
  if (node.type === 'file') return drawFile(node, drawing);
  return node.type === 'link' ? drawLink(node) : null;
}

function drawList(nodes: readonly TreeNode[], drawing: TreeDrawing): HTMLUListElement {
  const list = element('ul', 'tree-list');
  rowsOf.set(list, drawRows(list, nodes.length, (index) => drawNode(nodes[index], drawing), drawing.scroller));
  return list;
}

// The documents and the number of entries of the tree, drawn or not.
function countTree(nodes: readonly TreeNode[], files: Set<string>): number {
  let entries = 0;
  for (const node of nodes) {
    if (node.type === 'more') continue;
    entries += 1;
    if (node.type === 'file') files.add(node.path);
    entries += countTree(node.children ?? [], files);
  }
  return entries;
}

/**
 * Replaces the container's content by the folder's header and tree.
 * Returns the paths of the documents in the tree.
 */
export function drawTree(container: HTMLElement, drawing: TreeDrawing): Set<string> {
  const files = new Set<string>();
  const entries = countTree(drawing.nodes, files);
  const header = element('div', 'tree-root-name');
  header.title = drawing.folder;
  if (drawing.folder === BROWSER_LIBRARY) bindText(header, 'sidebar.browserLibrary');
  else header.textContent = baseName(drawing.folder) || drawing.folder;
  const root = drawList(drawing.nodes, drawing);
  root.className = 'tree-root';
  if (drawing.nodes.length === 0 && !drawing.failed) {
    const empty = element('li', 'tree-empty');
    bindText(empty, 'sidebar.noFiles');
    root.append(empty);
  }
  if (drawing.nodes.at(-1)?.type === 'more') root.append(drawMore(entries));
  container.replaceChildren(header, root);
  drawings.set(container, drawing);
  return files;
}

/**
 * The label of the document `path`, drawn if it was not (the folders down to
 * it must be open), or null when the tree does not list it there.
 */
export function findFileLabel(container: HTMLElement, path: string): HTMLElement | null {
  const drawing = drawings.get(container);
  let nodes = drawing?.nodes ?? [];
  let list = container.querySelector<HTMLUListElement>(':scope > .tree-root');
  while (list) {
    const index = nodes.findIndex((node) => node.path === path || (node.type === 'dir' && path.startsWith(`${node.path}/`)));
    const item = index >= 0 ? (rowsOf.get(list)?.itemAt(index) ?? null) : null;
    if (!item) return null;
    if (nodes[index].path === path) return item.querySelector<HTMLElement>(':scope > .tree-label.file');
    nodes = nodes[index].children ?? [];
    list = item.querySelector<HTMLUListElement>(':scope > .tree-list');
  }
  return null;
}

/** Marks the document `path` as the active one among the drawn labels. */
export function markActiveFile(container: HTMLElement, path: string | null): void {
  const drawing = drawings.get(container);
  if (drawing) drawing.activeFile = path;
  for (const label of container.querySelectorAll<HTMLElement>('.tree-label.file')) {
    label.classList.toggle('active', label.dataset.path === path);
  }
}
