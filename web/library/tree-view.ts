// Draws the folder tree of the Files view. Names come from the disk and are
// only ever set as text.
import { baseName } from '../core';
import { bindAttribute, bindText } from '../i18n';
import { BROWSER_LIBRARY, type RemovalMode } from './library-paths';

/** One entry of the workspace tree as `readFolder` returns it. */
export interface TreeNode {
  type: 'dir' | 'file';
  name: string;
  path: string;
  children?: TreeNode[];
}

export interface TreeDrawing {
  folder: string;
  nodes: readonly TreeNode[];
  /** True when the tree could not be read (no "empty folder" line then). */
  failed: boolean;
  /** Folder paths whose subtree is open; changed in place as the user opens and closes folders. */
  expanded: Set<string>;
  activeFile: string | null;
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

function drawFolder(node: TreeNode, drawing: TreeDrawing, files: Set<string>): HTMLLIElement {
  const item = element('li', 'tree-dir');
  const label = element('button', 'tree-label dir');
  label.type = 'button';
  const chevron = element('span', 'chevron');
  chevron.setAttribute('aria-hidden', 'true');
  const name = element('span', 'name');
  name.textContent = node.name;
  label.append(chevron, name);
  const list = drawList(node.children ?? [], drawing, files);
  const show = (open: boolean) => {
    list.hidden = !open;
    chevron.textContent = open ? '▾' : '▸';
    label.setAttribute('aria-expanded', String(open));
  };
  show(drawing.expanded.has(node.path));
  label.addEventListener('click', () => {
    const open = !drawing.expanded.has(node.path);
    if (open) drawing.expanded.add(node.path);
    else drawing.expanded.delete(node.path);
    show(open);
  });
  item.append(label, list);
  return item;
}

function drawFile(node: TreeNode, drawing: TreeDrawing, files: Set<string>): HTMLLIElement {
  files.add(node.path);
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

function drawList(nodes: readonly TreeNode[], drawing: TreeDrawing, files: Set<string>): HTMLUListElement {
  const list = element('ul', 'tree-list');
  for (const node of nodes) list.append(node.type === 'dir' ? drawFolder(node, drawing, files) : drawFile(node, drawing, files));
  return list;
}

/**
 * Replaces the container's content by the folder's header and tree.
 * Returns the paths of the documents drawn.
 */
export function drawTree(container: HTMLElement, drawing: TreeDrawing): Set<string> {
  const files = new Set<string>();
  const header = element('div', 'tree-root-name');
  header.title = drawing.folder;
  if (drawing.folder === BROWSER_LIBRARY) bindText(header, 'sidebar.browserLibrary');
  else header.textContent = baseName(drawing.folder) || drawing.folder;
  const root = drawList(drawing.nodes, drawing, files);
  root.className = 'tree-root';
  if (drawing.nodes.length === 0 && !drawing.failed) {
    const empty = element('li', 'tree-empty');
    bindText(empty, 'sidebar.noFiles');
    root.append(empty);
  }
  container.replaceChildren(header, root);
  return files;
}

/** Marks the document `path` as the active one among the drawn labels. */
export function markActiveFile(container: HTMLElement, path: string | null): void {
  for (const label of container.querySelectorAll<HTMLElement>('.tree-label.file')) {
    label.classList.toggle('active', label.dataset.path === path);
  }
}
