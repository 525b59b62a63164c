// The replicated character sequence: every character is a node anchored after
// another one, and the text is a depth-first walk from the document start.
// The walk uses its own stack, since the initial text and plain typing make
// chains as deep as the text is long.
import { BASE_ACTOR, compareActors } from './identifiers';
import type { DeleteOperation, InsertOperation } from './operations';

export class CharacterNode {
  deleted = false;
  deletedBy: string | null = null;
  /** The characters anchored after this one, in sibling order. */
  children: CharacterNode[] | null = null;
  constructor(
    readonly actor: string,
    readonly seq: number,
    readonly value: string,
    readonly authorship: string,
  ) {}

  /** Made on demand: a long initial text would otherwise hold a string per character. */
  get id(): string {
    return `${this.actor}:${this.seq}`;
  }
}

const BASE_PREFIX = `${BASE_ACTOR}:`;

/**
 * Sibling order: other actors' characters before the initial text's, then
 * the higher seq first, then the greater actor id first.
 */
export function siblingOrder(a: CharacterNode, b: CharacterNode): number {
  const aBase = a.actor === BASE_ACTOR;
  const bBase = b.actor === BASE_ACTOR;
  if (aBase !== bBase) return aBase ? 1 : -1;
  if (a.seq !== b.seq) return b.seq - a.seq;
  return compareActors(b.actor, a.actor);
}

/** Keeps the last few deletes of a character not seen yet. */
const PENDING_DELETES_PER_TARGET = 4;

export interface ReplicaConflict {
  type: 'concurrent-insert' | 'concurrent-delete';
  related: string;
}

/** A range of the text kept by the characters around it, so it follows later edits. */
export interface TextAnchor {
  start: number;
  end: number;
  /** The visible character just before `start`, null at the document start. */
  startAfter: string | null;
  /** The visible character just before `end`, null at the document start. */
  endAfter: string | null;
}

export class Replica {
  /** The initial text's characters by seq − 1; the others by id. */
  private readonly base: CharacterNode[] = [];
  private readonly nodes = new Map<string, CharacterNode>();
  private readonly rootChildren: CharacterNode[] = [];
  /** Children whose anchor has not arrived yet. */
  private readonly waiting = new Map<string, CharacterNode[]>();
  private readonly pendingDeletes = new Map<string, string[]>();
  private visibleCache: CharacterNode[] | null = null;
  private textCache: string | null = null;
  private positionCache = new Map<string, number>();

  constructor(initialText: string) {
    let previous: CharacterNode | null = null;
    let seq = 0;
    for (const value of initialText) {
      seq += 1;
      const node: CharacterNode = new CharacterNode(BASE_ACTOR, seq, value, 'human');
      this.base.push(node);
      if (previous) previous.children = [node];
      else this.rootChildren.push(node);
      previous = node;
    }
  }

  has(id: string): boolean {
    return this.get(id) !== undefined;
  }

  get(id: string): CharacterNode | undefined {
    if (id.startsWith(BASE_PREFIX)) return this.base[Number(id.slice(BASE_PREFIX.length)) - 1];
    return this.nodes.get(id);
  }

  /** The visible characters in document order. */
  visible(): CharacterNode[] {
    if (!this.visibleCache) {
      const visible: CharacterNode[] = [];
      this.walk((node) => {
        if (!node.deleted) visible.push(node);
      });
      this.visibleCache = visible;
    }
    return this.visibleCache;
  }

  get length(): number {
    return this.visible().length;
  }

  text(): string {
    if (this.textCache === null) {
      const visible = this.visible();
      const parts = new Array<string>(visible.length);
      for (let i = 0; i < visible.length; i += 1) parts[i] = visible[i]!.value;
      this.textCache = parts.join('');
    }
    return this.textCache;
  }

  /** Calls `visit` for every character, deleted ones included, in document order, until it answers false. */
  walk(visit: (node: CharacterNode) => boolean | void): void {
    const stack: CharacterNode[] = [];
    for (let i = this.rootChildren.length - 1; i >= 0; i -= 1) stack.push(this.rootChildren[i]!);
    while (stack.length > 0) {
      const node = stack.pop()!;
      if (visit(node) === false) return;
      const children = node.children;
      if (children) for (let i = children.length - 1; i >= 0; i -= 1) stack.push(children[i]!);
    }
  }

  /** Whether a character of another actor than `actor` (not the initial text) already follows `anchor`. */
  private concurrentChild(anchor: string | null, actor: string): CharacterNode | undefined {
    const children = anchor === null ? this.rootChildren : (this.get(anchor)?.children ?? this.waiting.get(anchor));
    return children?.find((child) => child.actor !== BASE_ACTOR && child.actor !== actor);
  }

  /** Applies an insert; answers the conflict it met, if any. An id already present is ignored. */
  insert(operation: InsertOperation): ReplicaConflict | null {
    if (this.nodes.has(operation.id)) return null;
    const anchor = operation.after;
    const rival = this.concurrentChild(anchor, operation.actor);
    const node = new CharacterNode(operation.actor, operation.seq, operation.value, operation.authorship ?? 'human');
    const id = operation.id;
    const pending = this.pendingDeletes.get(id);
    if (pending) {
      node.deleted = true;
      node.deletedBy = pending[0]!;
      this.pendingDeletes.delete(id);
    }
    this.nodes.set(id, node);
    const adopted = this.waiting.get(id);
    if (adopted) {
      node.children = adopted;
      this.waiting.delete(id);
    }
    let siblings: CharacterNode[];
    if (anchor === null) siblings = this.rootChildren;
    else {
      const parent = this.get(anchor);
      if (parent) siblings = parent.children ??= [];
      else {
        siblings = this.waiting.get(anchor) ?? [];
        this.waiting.set(anchor, siblings);
      }
    }
    let index = 0;
    while (index < siblings.length && siblingOrder(siblings[index]!, node) < 0) index += 1;
    siblings.splice(index, 0, node);
    this.invalidate();
    return rival ? { type: 'concurrent-insert', related: rival.id } : null;
  }

  /** Applies a delete; a character not seen yet is remembered and deleted on arrival. */
  delete(operation: DeleteOperation): ReplicaConflict | null {
    const node = this.get(operation.target);
    if (!node) {
      const pending = this.pendingDeletes.get(operation.target) ?? [];
      if (!pending.includes(operation.opId)) pending.push(operation.opId);
      if (pending.length > PENDING_DELETES_PER_TARGET) pending.shift();
      this.pendingDeletes.set(operation.target, pending);
      return null;
    }
    if (node.deleted) return node.deletedBy && node.deletedBy !== operation.opId ? { type: 'concurrent-delete', related: node.deletedBy } : null;
    node.deleted = true;
    node.deletedBy = operation.opId;
    this.invalidate();
    return null;
  }

  /** Whether a delete of `target` would hide a character now shown. */
  isVisible(target: string): boolean {
    const node = this.get(target);
    return !!node && !node.deleted;
  }

  /** Whether deletes are waiting for `id`. */
  hasPendingDelete(id: string): boolean {
    return this.pendingDeletes.has(id);
  }

  private invalidate(): void {
    this.visibleCache = null;
    this.textCache = null;
    this.positionCache.clear();
  }

  makeAnchor(start: number, end: number): TextAnchor {
    const visible = this.visible();
    const from = clamp(start, 0, visible.length);
    const to = clamp(end, from, visible.length);
    return {
      start: from,
      end: to,
      startAfter: from > 0 ? visible[from - 1]!.id : null,
      endAfter: to > 0 ? visible[to - 1]!.id : null,
    };
  }

  /** The current range of an anchor; characters it names that are unknown fall back to its recorded positions. */
  resolveAnchor(anchor: TextAnchor): { start: number; end: number } {
    const length = this.length;
    const start = this.positionAfter(anchor.startAfter, anchor.start, length);
    const end = this.positionAfter(anchor.endAfter, anchor.end, length);
    return { start, end: Math.max(start, end) };
  }

  /** The number of visible characters up to and including `id`; a deleted one is not counted. */
  private positionAfter(id: string | null | undefined, recorded: unknown, length: number): number {
    if (id === null) return 0;
    const known = typeof id === 'string' ? this.position(id) : undefined;
    if (known !== undefined) return known;
    const fallback = typeof recorded === 'number' && Number.isFinite(recorded) ? Math.floor(recorded) : 0;
    return clamp(fallback, 0, length);
  }

  /** The current ranges of many anchors, found in one walk of the text. */
  resolveAnchors(anchors: readonly TextAnchor[]): { start: number; end: number }[] {
    const wanted = new Set<CharacterNode>();
    for (const anchor of anchors) {
      for (const id of [anchor.startAfter, anchor.endAfter]) {
        const node = typeof id === 'string' && !this.positionCache.has(id) ? this.get(id) : undefined;
        if (node) wanted.add(node);
      }
    }
    if (wanted.size > 0) {
      let count = 0;
      let left = wanted.size;
      this.walk((node) => {
        if (!node.deleted) count += 1;
        if (wanted.has(node)) {
          this.positionCache.set(node.id, count);
          left -= 1;
        }
        return left > 0;
      });
    }
    return anchors.map((anchor) => this.resolveAnchor(anchor));
  }

  /** Walks to the character `id`; the answer is kept until the next change. */
  private position(id: string): number | undefined {
    const cached = this.positionCache.get(id);
    if (cached !== undefined) return cached;
    const target = this.get(id);
    if (!target) return undefined;
    let count = 0;
    let found: number | undefined;
    this.walk((node) => {
      if (!node.deleted) count += 1;
      if (node === target) {
        found = count;
        return false;
      }
      return true;
    });
    if (found !== undefined) this.positionCache.set(id, found);
    return found;
  }
}

export function clamp(value: number, low: number, high: number): number {
  const number = Number.isFinite(value) ? Math.floor(value) : low;
  return Math.min(high, Math.max(low, number));
}
