import { describe, expect, it, vi } from 'vitest';
import { createMarkdownCollaborationSession, type MarkdownCollaborationSession } from './session';
import { createRoleAccessController } from './roles';
import { EDITORS, replica } from './session-fixture';
import { ROLES, expectConvergence, visibleState, type RunOptions } from './convergence-model';
import { validateOperation, validateCollaborationState } from './operations';

type Frame = Record<string, unknown>;

/** Delivers `frames` to `session` in the given order, twice over when `duplicate`. */
function deliver(session: MarkdownCollaborationSession, frames: readonly Frame[], order: number[], duplicate = false) {
  for (const index of order) {
    const frame = frames[index]!;
    session.receive(frame);
    if (duplicate) expect(session.receive(frame)).toBe(false);
  }
}


describe('convergence', () => {
  it('three replicas reach the same text, comments and suggestions whatever the delivery order', () => {
    const a = replica('ana', EDITORS);
    const b = replica('bo', EDITORS);
    const c = replica('cy', EDITORS);
    // Concurrent inserts at one anchor, a comment and a suggestion over the same text.
    a.session.applyLocalEdit(1, 0, 'X');
    b.session.applyLocalEdit(1, 0, 'Y');
    c.session.applyLocalEdit(1, 0, 'Z');
    const c1 = a.session.addComment({ start: 0, end: 2, body: 'look' });
    const s1 = b.session.addSuggestion({ start: 0, end: 1, replacement: 'A', note: 'caps' });
    const fromA = a.session.pendingMessages();
    const fromB = b.session.pendingMessages();
    const fromC = c.session.pendingMessages();

    // Concurrent edits of the same comment and suggestion, after everyone saw them.
    for (const [target, frames] of [
      [b, [...fromA, ...fromC]],
      [c, [...fromB, ...fromA]],
      [a, [...fromC, ...fromB]],
    ] as const) {
      deliver(target.session, frames, frames.map((_, i) => i));
    }
    const seen = { a: a.session.pendingMessages().length, b: b.session.pendingMessages().length, c: c.session.pendingMessages().length };
    a.session.updateComment(c1, { body: 'look again' });
    c.session.updateComment(c1, { resolved: true });
    b.session.updateSuggestion(s1, { note: 'capitals' });
    c.session.updateSuggestion(s1, { note: 'upper case' });
    // Reversed, the delete of "X" travels before the insert that made it.
    expect(a.session.markdown).toBe('aZYXb');
    a.session.applyLocalEdit(3, 1, '');

    const later = (session: MarkdownCollaborationSession, skip: number) => session.pendingMessages().slice(skip);
    const all = [...fromA, ...later(a.session, seen.a), ...fromB, ...later(b.session, seen.b), ...fromC, ...later(c.session, seen.c)];

    expect(all).toHaveLength(10);
    for (const peer of [a, b, c]) deliver(peer.session, all, all.map((_, i) => i));
    const orders = [all.map((_, i) => i), all.map((_, i) => all.length - 1 - i), [5, 0, 3, 7, 1, 8, 2, 6, 4, 9]];
    const results = orders.map((order, n) => {
      const fresh = replica(`r${n}`, { ...EDITORS, [`r${n}`]: 'viewer' });
      deliver(fresh.session, all, order, n === 1);
      return visibleState(fresh.session);
    });
    expect(visibleState(a.session)).toEqual(results[0]);
    expect(visibleState(b.session)).toEqual(results[0]);
    expect(visibleState(c.session)).toEqual(results[0]);
    expect(results[1]).toEqual(results[0]);
    expect(results[2]).toEqual(results[0]);
    // Equal seq at one anchor: the greater actor id first; the delete of X held until X arrived.
    // Concurrent updates of one item at an equal seq: the greater actor's whole item wins.
    expect(results[0]!.markdown).toBe('aZYb');
    expect(results[0]!.comments).toEqual([{ id: c1, range: { start: 0, end: 3 }, body: 'look', resolved: true, replacement: undefined, status: undefined, note: undefined }]);
    expect(results[0]!.suggestions[0]).toMatchObject({ id: s1, note: 'upper case', status: 'open', range: { start: 0, end: 1 } });
    // Each replica that already held a rival character at the anchor recorded the overlap.
    expect(b.session.getConflictHistory().map((conflict) => conflict.type)).toContain('concurrent-insert');
  });

  it('orders actors "a" and "Z" at an equal seq by code units on every replica, in any locale', () => {
    const roles = { a: 'editor', Z: 'editor' };
    const a = replica('a', roles);
    const z = replica('Z', roles);
    a.session.applyLocalEdit(2, 0, '1');
    z.session.applyLocalEdit(2, 0, '2');
    a.session.receive(z.session.pendingMessages()[0]);
    z.session.receive(a.session.pendingMessages()[0]);
    // "a" (U+0061) is greater than "Z" (U+005A) by code units, though most locales sort Z after a.
    expect(a.session.markdown).toBe('ab12');
    expect(z.session.markdown).toBe('ab12');
  });

  it('applies the same operations message once', () => {
    const a = replica('ana', EDITORS);
    const b = replica('bo', EDITORS);
    a.session.applyLocalEdit(0, 1, 'é');
    const [frame] = a.session.pendingMessages();
    expect(b.session.receive(frame)).toBe(true);
    expect(b.session.receive(frame)).toBe(false);
    expect(b.session.markdown).toBe('éb');
    expect(b.session.getHistory()).toHaveLength(1);
  });
});

describe('convergence with every role and a hostile peer', () => {
  it.each([
    ['while every peer stays', 30, {}],
    ['when one peer misses what is sent while it is away', 40, { drop: true }],
    ['when an editor types while it is away and leaves', 40, { drop: true, leave: true }],
    ['when it is away and the owner shares the document once it is back', 40, { drop: true, share: true }],
    ['when an editor leaves while it is away and the owner shares', 40, { drop: true, leave: true, share: true }],
  ] as [string, number, RunOptions][])('ends every replica equal, statuses included, with none of the hostile changes, over many delivery orders, %s', (_name, seeds, options) =>
    expectConvergence(seeds, options),
  );

  it('keeps both a commenter’s note edit and an editor’s acceptance made at the same time, on every replica', () => {
    const cy = replica('cy', ROLES).session;
    const bo = replica('bo', ROLES).session;
    const ana = replica('ana', ROLES).session;
    const id = cy.addSuggestion({ start: 0, end: 1, replacement: 'A', note: 'caps' });
    const [made] = cy.pendingMessages();
    bo.receive(made);
    cy.updateSuggestion(id, { note: 'capital a' });
    bo.applySuggestion(id);
    const [, edited] = cy.pendingMessages();
    const [accepted] = bo.pendingMessages();
    cy.receive(accepted);
    bo.receive(edited);
    deliver(ana, [made!, edited!, accepted!], [0, 2, 1]);
    const viewer = replica('di', ROLES).session;
    deliver(viewer, [made!, edited!, accepted!], [0, 1, 2]);
    for (const session of [cy, bo, ana, viewer]) {
      expect(session.markdown).toBe('Ab');
      expect(session.listSuggestions()).toEqual([expect.objectContaining({ id, note: 'capital a', status: 'accepted', acceptedBy: 'bo' })]);
    }
  });
});

describe('sequence numbers from peers', () => {
  const frame = (sender: string, operations: unknown[]) => ({ protocol: 'brindlemar.collaboration/v1', type: 'operations', version: 1, documentId: 'doc', sender, batchId: 'b', operations });

  it('refuses an operation numbered far beyond what its sender could have made, and editing goes on', () => {
    const a = replica('ana', EDITORS);
    const b = replica('bo', EDITORS);
    const hostile = { kind: 'insert', opId: 'insert:bo:200000', actor: 'bo', seq: 200_000, id: 'bo:200000', after: null, value: '!' };
    expect(a.session.receive(frame('bo', [hostile]))).toBe(false);
    expect(a.session.markdown).toBe('ab');
    a.session.applyLocalEdit(2, 0, 'c');
    expect(a.session.markdown).toBe('abc');
    b.session.receive(a.session.pendingMessages()[0]);
    b.session.applyLocalEdit(0, 0, 'B');
    expect(a.session.receive(b.session.pendingMessages()[0])).toBe(true);
    expect(a.session.markdown).toBe('Babc');
  });

  it('holds a frame made after operations not seen here yet, and applies it once they arrive', () => {
    const a = replica('ana', EDITORS);
    const b = replica('bo', EDITORS);
    const c = replica('cy', EDITORS);
    c.session.applyLocalEdit(2, 0, 'xyz');
    const fromC = c.session.pendingMessages()[0];
    b.session.receive(fromC);
    b.session.applyLocalEdit(5, 0, '!');
    expect(a.session.receive(b.session.pendingMessages()[0])).toBe(false);
    expect(a.session.markdown).toBe('ab');
    expect(a.session.receive(fromC)).toBe(true);
    expect(a.session.markdown).toBe('abxyz!');
  });

  it.each([
    ['refused by its access', { kind: 'meta', opId: 'meta:comment:ana/note:bo:1', actor: 'bo', seq: 1, entity: 'comment', id: 'ana/note', action: 'delete' }],
    ['refused as unreadable', { kind: 'insert', opId: 'insert:bo:1', actor: 'bo', seq: 1, id: 'bo:1', after: null, value: '\ud800' }],
  ])('applies a sender’s next frame after one %s', (_name, refused) => {
    const { session } = replica('ana', EDITORS);
    try {
      expect(session.receive(frame('bo', [refused]))).toBe(false);
    } catch {
      // An unreadable frame is refused whole.
    }
    // Its sender numbered on past it, as its own replica had applied it.
    expect(session.receive(frame('bo', [{ kind: 'insert', opId: 'insert:bo:2', actor: 'bo', seq: 2, id: 'bo:2', after: null, value: 'X' }]))).toBe(true);
    expect(session.markdown).toBe('Xab');
  });

  it('holds at most 64 of 100 frames that came too far ahead, and gets the dropped ones back by asking its peers', () => {
    const ana = replica('ana', EDITORS).session;
    const bo = replica('bo', EDITORS).session;
    const cy = replica('cy', EDITORS).session;
    const stages = catchUpStages(ana);
    bo.applyLocalEdit(2, 0, 'x'.repeat(50));
    cy.receive(bo.pendingMessages()[0]);
    for (let i = 0; i < 100; i += 1) cy.applyLocalEdit(52 + i, 0, String(i % 10));
    for (const frame of cy.pendingMessages()) expect(ana.receive(frame)).toBe(false);
    expect(ana.markdown).toBe('ab');
    expect(stages).toEqual(['waiting out-of-order']);
    const [request] = ana.pendingMessages();
    // It tells what it holds, not its state: nothing yet.
    expect(request).toMatchObject({ type: 'catch-up', have: {} });

    expect(ana.receive(bo.pendingMessages()[0])).toBe(true);
    cy.receive(request);
    const answer = cy.pendingMessages().at(-1)!;
    expect(answer).toMatchObject({ type: 'answer', sender: 'cy', to: 'ana', last: true });
    expect(ana.receive(answer)).toBe(true);
    expect(ana.markdown).toBe(cy.markdown);
    expect(stages).toEqual(['waiting out-of-order', 'caught-up out-of-order']);
    // The held frames brought nothing more, and the next frame applies at once.
    expect(ana.getHistory().map((record) => record.operationCount)).toEqual([50, 100]);
    cy.applyLocalEdit(0, 0, '>');
    expect(ana.receive(cy.pendingMessages().at(-1))).toBe(true);
    expect(ana.markdown).toBe(cy.markdown);
  });
});

/** The catch-up stages `session` tells, as "stage reason". */
function catchUpStages(session: MarkdownCollaborationSession): string[] {
  const stages: string[] = [];
  session.subscribe((event) => {
    if (event.type === 'catch-up') stages.push(`${event.stage} ${event.reason}`);
  });
  return stages;
}

describe('catching up on missed frames', () => {
  const answers = (session: MarkdownCollaborationSession, from = 0) => session.pendingMessages().slice(from).filter((frame) => frame.type === 'answer');

  it('a replica that missed what two peers typed asks once with what it holds, and any one answer brings all of it', () => {
    const [ana, bo, cy] = ['ana', 'bo', 'cy'].map((actor) => replica(actor, EDITORS, { initialMarkdown: 'one two' }).session) as [MarkdownCollaborationSession, MarkdownCollaborationSession, MarkdownCollaborationSession];
    const stages = catchUpStages(bo);
    ana.applyLocalEdit(0, 0, '#');
    for (const peer of [bo, cy]) peer.receive(ana.pendingMessages()[0]);
    // While bo is away, cy types, ana types after seeing it, and bo types too.
    cy.applyLocalEdit(4, 0, ' and');
    ana.receive(cy.pendingMessages()[0]);
    ana.applyLocalEdit(ana.markdown.length, 0, ' three');
    cy.receive(ana.pendingMessages()[1]);
    bo.applyLocalEdit(1, 0, '>');
    // Back, bo's queue goes out and then its request, which names the operation of ana's it holds.
    bo.catchUp();
    const request = bo.pendingMessages().at(-1)!;
    expect(request).toEqual(expect.objectContaining({ type: 'catch-up', have: { ana: [1, 1], bo: [2, 2] } }));
    const sent = { ana: ana.pendingMessages().length, cy: cy.pendingMessages().length };
    for (const peer of [ana, cy]) for (const frame of bo.pendingMessages()) peer.receive(frame);
    const [fromAna, fromCy] = [answers(ana, sent.ana), answers(cy, sent.cy)];
    expect([...fromAna, ...fromCy].map((frame) => [frame.sender, frame.to, frame.last])).toEqual([
      ['ana', 'bo', true],
      ['cy', 'bo', true],
    ]);
    // ana's answer holds cy's typing as well as her own, and nothing bo had.
    expect((fromAna[0]!.operations as { actor: string }[]).map((operation) => operation.actor)).toEqual([...Array(4).fill('cy'), ...Array(6).fill('ana')]);
    // Another peer passes over an answer that is not for it.
    expect(cy.receive(fromAna[0])).toBe(false);
    expect(stages).toEqual(['waiting reconnect']);
    expect(bo.receive(fromAna[0])).toBe(true);
    expect(stages).toEqual(['waiting reconnect', 'caught-up reconnect']);
    expect(bo.receive(fromCy[0])).toBe(false);
    for (const peer of [ana, bo, cy]) expect(peer.markdown).toBe('#>one and two three');
  });

  it('says that changes may be missing when no answer comes within 10 seconds, and asks again', () => {
    vi.useFakeTimers();
    try {
      const { session } = replica('bo', EDITORS);
      const stages = catchUpStages(session);
      session.catchUp();
      vi.advanceTimersByTime(9_999);
      expect(stages).toEqual(['waiting reconnect']);
      vi.advanceTimersByTime(1);
      expect(stages).toEqual(['waiting reconnect', 'missing reconnect']);
      // Asked again, the request waiting to go out is replaced rather than piled up.
      vi.advanceTimersByTime(50_000);
      expect(session.pendingMessages()).toEqual([expect.objectContaining({ type: 'catch-up', again: true })]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a frame held behind a gap asks for what is missing, names its sender until then, and is caught up once an answer fills the gap', () => {
    vi.useFakeTimers();
    try {
      const [ana, bo, cy] = ['ana', 'bo', 'cy'].map((actor) => replica(actor, EDITORS).session) as [MarkdownCollaborationSession, MarkdownCollaborationSession, MarkdownCollaborationSession];
      const events: unknown[] = [];
      bo.subscribe((event) => event.type === 'catch-up' && events.push([event.stage, event.heldFrom]));
      ana.applyLocalEdit(2, 0, ' GAP');
      cy.receive(ana.pendingMessages()[0]);
      cy.applyLocalEdit(6, 0, '!');
      // bo never got ana's frame: cy's waits.
      expect(bo.receive(cy.pendingMessages()[0])).toBe(false);
      vi.advanceTimersByTime(1_000);
      const request = bo.pendingMessages().at(-1)!;
      expect(request).toMatchObject({ type: 'catch-up', have: {} });
      vi.advanceTimersByTime(10_000);
      expect(events).toEqual([
        ['waiting', ['cy']],
        ['missing', ['cy']],
      ]);
      ana.receive(request);
      const answer = ana.pendingMessages().at(-1)!;
      expect(answer).toMatchObject({ type: 'answer', to: 'bo', last: true });
      expect(bo.receive(answer)).toBe(true);
      expect(bo.markdown).toBe('ab GAP!');
      expect(events.at(-1)).toEqual(['caught-up', []]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('blames a held frame refused once a later one lets it through on its own sender', () => {
    const { session } = replica('ana', { ana: 'owner', bo: 'editor', cy: 'commenter' });
    const errors: unknown[] = [];
    session.subscribe((event) => event.type === 'error' && errors.push(event.actor));
    const frame = (sender: string, operations: unknown[]) => ({ protocol: 'brindlemar.collaboration/v1', type: 'operations', version: 1, documentId: 'doc', sender, batchId: 'b', operations });
    // cy's unreadable comment is numbered after two operations not seen here yet.
    expect(session.receive(frame('cy', [{ kind: 'meta', opId: 'meta:comment:cy/x:cy:3', actor: 'cy', seq: 3, entity: 'comment', id: 'cy/x', action: 'upsert', data: { author: 'cy', body: '\ud800' } }]))).toBe(false);
    const insert = (seq: number) => ({ kind: 'insert', opId: `insert:bo:${seq}`, actor: 'bo', seq, id: `bo:${seq}`, after: seq === 1 ? null : `bo:${seq - 1}`, value: 'x' });
    expect(session.receive(frame('bo', [insert(1), insert(2)]))).toBe(true);
    expect(errors).toEqual(['cy']);
  });
});

describe('what a request to catch up costs', () => {
  const VIEWERS = Array.from({ length: 50 }, (_, index) => `viewer${index}`);
  const ROLES = { ana: 'owner', ...Object.fromEntries(VIEWERS.map((viewer) => [viewer, 'viewer'])) };
  const request = (sender: string) => ({ protocol: 'brindlemar.collaboration/v1', type: 'catch-up', version: 1, documentId: 'doc', sender, have: {} });
  const owner = replica('ana', ROLES).session;
  owner.applyLocalEdit(0, 0, 'w'.repeat(8_000));
  const missing = owner.exportState().operations;
  const missingBytes = JSON.stringify(missing).length;

  it.each([
    ['one viewer', VIEWERS.slice(0, 1), () => ({})],
    ['50 viewer ids over one plain connection', VIEWERS, () => ({})],
    ['50 viewer ids in a room, each vouched by its signature', VIEWERS, (viewer: string) => ({ source: 'same-device', authenticated: true, authenticatedActor: viewer, authenticatedRole: 'editor' })],
    ['one server client asking 50 times', Array(50).fill('viewer0') as string[], () => ({ source: 'custom-server', authenticated: true, authenticatedActor: 'viewer0', authenticatedRole: 'viewer', connection: 'viewer0' })],
  ])('%s: the owner sends what one requester lacks, to it alone, once', (_name, senders, context) => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(0);
      const session = replica('ana', ROLES, { state: owner.exportState(), now: () => Date.now() }).session;
      vi.setSystemTime(10_000);
      for (const sender of senders) session.receive(request(sender), context(sender));
      const answers = session.pendingMessages();
      const operations = answers.flatMap((frame) => frame.operations as unknown[]);
      expect(new Set(answers.map((frame) => frame.to))).toEqual(new Set([senders[0]]));
      expect(operations).toHaveLength(missing.length);
      expect(JSON.stringify(answers).length).toBeLessThan(missingBytes * 1.01);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('operations that peers hand on for others', () => {
  const ROLES = { ana: 'owner', bo: 'editor', cy: 'editor', di: 'viewer', eve: 'commenter' };
  const insert = (actor: string, seq: number, value = '!') => ({ kind: 'insert', opId: `insert:${actor}:${seq}`, actor, seq, id: `${actor}:${seq}`, after: null, value });
  const framed = {
    'a shared state': (sender: string, operations: unknown[]) => ({
      protocol: 'brindlemar.collaboration/v1',
      type: 'state',
      version: 1,
      documentId: 'doc',
      sender,
      state: { protocol: 'brindlemar.collaboration-state/v1', documentId: 'doc', initialMarkdown: 'ab', operations },
    }),
    'an answer': (sender: string, operations: unknown[]) => ({ protocol: 'brindlemar.collaboration/v1', type: 'answer', version: 1, documentId: 'doc', sender, to: 'cy', batchId: 'x', operations, last: true }),
  };
  const kinds = Object.keys(framed) as (keyof typeof framed)[];

  describe.each(kinds)('in %s', (kind) => {
    it.each([
      ['an operation numbered near the session limit', 'bo', insert('bo', 199_998)],
      ['a delete of the owner’s comment, which an editor may not make', 'bo', { kind: 'meta', opId: 'meta:comment:ana/note:ana:2', actor: 'ana', seq: 2, entity: 'comment', id: 'ana/note', action: 'delete' }],
      ['an insert credited to the replica that receives it', 'bo', insert('cy', 2)],
      ['an insert credited to a viewer', 'bo', insert('di', 2)],
      ['the owner’s insert handed on by a commenter', 'eve', insert('ana', 2)],
    ])('%s changes nothing, and typing goes on and reaches the owner', (_name, sender, forged) => {
      const ana = replica('ana', ROLES, { idFactory: () => 'note' }).session;
      const cy = replica('cy', ROLES).session;
      ana.addComment({ start: 0, end: 1, body: 'mine' });
      cy.receive(ana.pendingMessages()[0]);
      cy.receive(framed[kind](sender, [forged]));
      expect(cy.markdown).toBe('ab');
      expect(cy.listComments().map((item) => item.body)).toEqual(['mine']);
      expect(cy.getAuthorship().map((run) => run.author)).toEqual(['original']);
      cy.applyLocalEdit(2, 0, 'xyz');
      expect(ana.receive(cy.pendingMessages().at(-1))).toBe(true);
      expect(ana.markdown).toBe('abxyz');
    });

    it('takes what an editor hands on of the owner’s and another editor’s text, and the owner’s comment from the owner only', () => {
      const ana = replica('ana', ROLES).session;
      const bo = replica('bo', ROLES).session;
      ana.applyLocalEdit(0, 0, 'A');
      ana.addComment({ start: 0, end: 1, body: 'owner note' });
      bo.applyLocalEdit(0, 0, 'B');
      const operations = [...ana.exportState().operations, ...bo.exportState().operations];
      const fromEditor = replica('cy', ROLES).session;
      fromEditor.receive(framed[kind]('bo', operations));
      expect(fromEditor.markdown).toBe('BAab');
      expect(fromEditor.listComments()).toEqual([]);
      const fromOwner = replica('cy', ROLES).session;
      fromOwner.receive(framed[kind]('ana', operations));
      expect(fromOwner.markdown).toBe('BAab');
      expect(fromOwner.listComments().map((item) => item.body)).toEqual(['owner note']);
    });
  });
});

describe('limits on comments and suggestions', () => {
  const roles = { ana: 'owner', cy: 'commenter' };
  /** A frame from cy with `count` new comments, numbered from `from`. */
  const comments = (from: number, count: number) => ({
    protocol: 'brindlemar.collaboration/v1',
    type: 'operations',
    version: 1,
    documentId: 'doc',
    sender: 'cy',
    batchId: `cy-${from}`,
    operations: Array.from({ length: count }, (_, i) => {
      const seq = from + i;
      return { kind: 'meta', opId: `meta:comment:cy/${seq}:cy:${seq}`, actor: 'cy', seq, entity: 'comment', id: `cy/${seq}`, action: 'upsert', data: { author: 'cy', body: `c${seq}`, anchor: { start: 0, end: 1, startAfter: null, endAfter: null } } };
    }),
  });

  it('refuses a frame of 2,000 comments whole, and editing goes on', () => {
    const { session } = replica('ana', roles);
    expect(() => session.receive(comments(1, 2000))).toThrow(expect.objectContaining({ limit: 'frame-metadata', max: 100 }));
    expect(session.listComments()).toEqual([]);
    session.applyLocalEdit(2, 0, '!');
    expect(session.markdown).toBe('ab!');
    expect(session.receive(comments(1, 100))).toBe(true);
    expect(session.listComments()).toHaveLength(100);
  });

  it('lists the earliest made items up to the session limit on every replica, and adds none past it here', () => {
    const a = replica('ana', roles, { maxItems: 5 }).session;
    const b = replica('bo', { ...roles, bo: 'viewer' }, { maxItems: 5 }).session;
    const frames = [comments(1, 3), comments(4, 3)];
    deliver(a, frames, [0, 1]);
    deliver(b, frames, [1, 0]);
    for (const session of [a, b]) expect(session.listComments().map((item) => item.body).sort()).toEqual(['c1', 'c2', 'c3', 'c4', 'c5']);
    expect(() => a.addComment({ start: 0, end: 1, body: 'one more' })).toThrow(expect.objectContaining({ limit: 'items', max: 5 }));
    expect(() => a.addSuggestion({ start: 0, end: 1, replacement: 'x' })).toThrow('A session holds at most 5 comments and suggestions');
    // Removing one makes room: the next made is listed.
    a.removeComment('cy/1');
    expect(a.listComments().map((item) => item.body)).toContain('c6');
  });
});

describe('access to remote operations', () => {
  const roles = { owner: 'owner', viewer: 'viewer', commenter: 'commenter', editor: 'editor' };

  it('drops a viewer insert, keeps a commenter comment, refuses a commenter accepting another person’s suggestion', () => {
    const owner = replica('owner', roles);
    const viewer = replica('viewer', { ...roles, viewer: 'editor' });
    const commenter = replica('commenter', roles);
    const editor = replica('editor', roles);

    viewer.session.applyLocalEdit(0, 0, 'v');
    expect(owner.session.receive(viewer.session.pendingMessages()[0])).toBe(false);
    expect(owner.session.markdown).toBe('ab');

    commenter.session.addComment({ start: 0, end: 1, body: 'hm' });
    expect(owner.session.receive(commenter.session.pendingMessages()[0])).toBe(true);
    expect(owner.session.listComments().map((comment) => comment.body)).toEqual(['hm']);

    const s = editor.session.addSuggestion({ start: 0, end: 1, replacement: 'A' });
    const suggestion = editor.session.pendingMessages()[0];
    owner.session.receive(suggestion);
    commenter.session.receive(suggestion);
    // Locally the commenter lacks edit; forged by hand, the owner's replica refuses it.
    expect(() => commenter.session.applySuggestion(s)).toThrow('edit permission is required');
    const stored = commenter.session.listSuggestions()[0]!;
    const { id: _id, range: _range, ...data } = stored;
    const forged = {
      protocol: 'brindlemar.collaboration/v1',
      type: 'operations',
      version: 1,
      documentId: 'doc',
      sender: 'commenter',
      batchId: 'x',
      operations: [
        { kind: 'meta', opId: `meta:suggestion:${s}:commenter:9`, actor: 'commenter', seq: 9, entity: 'suggestion', id: s, action: 'upsert', data: { ...data, status: 'accepted', acceptedAt: 5, acceptedBy: 'commenter' } },
      ],
    };
    expect(owner.session.receive(forged)).toBe(false);
    expect(owner.session.listSuggestions()[0]!.status).toBe('open');
    // The owner, who may edit, accepts it: the text changes and the decision travels.
    owner.session.applySuggestion(s);
    expect(owner.session.markdown).toBe('Ab');
    expect(owner.session.listSuggestions()[0]).toMatchObject({ status: 'accepted', acceptedBy: 'owner' });
  });

  it('refuses a context authenticated for someone other than the sender', () => {
    const owner = replica('owner', {}, { accessController: createRoleAccessController() });
    const editor = replica('editor', { editor: 'editor' });
    editor.session.applyLocalEdit(0, 0, 'e');
    const [frame] = editor.session.pendingMessages();
    expect(owner.session.receive(frame, { authenticated: true, authenticatedActor: 'mallory', authenticatedRole: 'owner' })).toBe(false);
    expect(owner.session.receive(frame, { authenticated: true, authenticatedActor: 'editor', authenticatedRole: 'editor' })).toBe(true);
    expect(owner.session.markdown).toBe('eab');
  });
});

describe('local edits', () => {
  it('counts an emoji as one character', () => {
    const { session } = replica('ana', EDITORS, { initialMarkdown: '' });
    session.applyLocalEdit(0, 0, 'a😀b');
    expect(session.markdown).toBe('a😀b');
    expect(session.exportState().operations).toHaveLength(3);
    session.applyLocalEdit(1, 1, '');
    expect(session.markdown).toBe('ab');
    expect(session.getAuthorship()).toEqual([{ author: 'ana', authorship: 'human', start: 0, end: 2, text: 'ab' }]);
  });

  it('refuses the 1,001st edit made offline and leaves the text as it was', () => {
    const { session } = replica('ana', EDITORS, { initialMarkdown: '' });
    for (let i = 0; i < 1000; i += 1) session.applyLocalEdit(i, 0, 'x');
    expect(() => session.applyLocalEdit(0, 0, 'y')).toThrow('Offline collaboration queue is full');
    expect(session.markdown).toBe('x'.repeat(1000));
    expect(session.pendingMessages()).toHaveLength(1000);
  });

  it('sends queued frames in order once a transport takes them, keeping what it refuses for the next flush', async () => {
    const { session } = replica('ana', EDITORS, { initialMarkdown: '' });
    const delivered: unknown[] = [];
    let open = false;
    session.attachTransport({
      send: (frame: unknown) => {
        if (!open) throw new Error('not open');
        delivered.push(frame);
      },
      subscribe: () => () => undefined,
    });
    session.applyLocalEdit(0, 0, 'a');
    session.applyLocalEdit(1, 0, 'b');
    expect((await session.flush()).sent).toBe(0);
    expect(session.pendingMessages()).toHaveLength(2);
    open = true;
    expect(await session.flush()).toEqual({ sent: 2, pending: 0 });
    session.applyLocalEdit(2, 0, 'c');
    await vi.waitFor(() => expect(delivered).toHaveLength(3));
    expect(delivered.map((frame) => (frame as { operations: { value: string }[] }).operations[0]!.value)).toEqual(['a', 'b', 'c']);
    expect(session.pendingMessages()).toEqual([]);
  });

  it('sends a frame queued while a flush that had nothing left to send was ending', async () => {
    const { session } = replica('ana', EDITORS);
    const delivered: unknown[] = [];
    session.attachTransport({ isOpen: () => true, send: (frame: unknown) => void delivered.push(frame), subscribe: () => () => undefined });
    // As the panel does on "ready": send the queue, and at once queue more.
    void session.flush();
    session.applyLocalEdit(0, 0, 'x');
    await vi.waitFor(() => expect(delivered).toEqual([expect.objectContaining({ type: 'operations' })]));
  });

  it('splits frames to the transport’s budget, so a paste and the typing after it both arrive', async () => {
    const a = replica('ana', EDITORS, { initialMarkdown: '' });
    const b = replica('bo', EDITORS, { initialMarkdown: '' });
    const sizes: number[] = [];
    // As a data channel does, the transport refuses a message above its limit.
    a.session.attachTransport({
      maxFrameBytes: 64 * 1024,
      send: (frame: unknown) => {
        const text = JSON.stringify(frame);
        if (text.length > 256 * 1024) throw new Error('message too large');
        sizes.push(text.length);
        b.session.receive(JSON.parse(text));
      },
      subscribe: () => () => undefined,
    });
    a.session.applyLocalEdit(0, 0, 'paste '.repeat(500));
    a.session.applyLocalEdit(3000, 0, '!');
    await vi.waitFor(() => expect(b.session.markdown).toBe(`${'paste '.repeat(500)}!`));
    expect(sizes.length).toBeGreaterThan(2);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(64 * 1024);
    expect(a.session.pendingMessages()).toEqual([]);
  });

  it('reports a send that failed on an open transport once and tries again until it goes out', async () => {
    const { session } = replica('ana', EDITORS, { initialMarkdown: '' });
    const errors: unknown[] = [];
    session.subscribe((event) => event.type === 'error' && errors.push(event.error));
    const delivered: unknown[] = [];
    let failures = 2;
    session.attachTransport({
      isOpen: () => true,
      send: (frame: unknown) => {
        if (failures > 0) {
          failures -= 1;
          throw new Error('send failed');
        }
        delivered.push(frame);
      },
      subscribe: () => () => undefined,
    });
    session.applyLocalEdit(0, 0, 'a');
    await vi.waitFor(() => expect(delivered).toHaveLength(1), { timeout: 10_000 });
    expect(errors.map((error) => (error as Error).message)).toEqual(['send failed']);
    expect(session.pendingMessages()).toEqual([]);
  });

  it.each([
    [-1, 0, 'Edit start is out of range'],
    [3, 0, 'Edit start is out of range'],
    [1, 2, 'Edit deletion is out of range'],
  ])('refuses an edit at %i deleting %i: %s', (start, count, message) => {
    const { session } = replica('ana', EDITORS);
    expect(() => session.applyLocalEdit(start, count, 'q')).toThrow(message);
    expect(session.markdown).toBe('ab');
  });

  it('keeps a suggestion on its text while other edits move it, and applies exactly that range', () => {
    const a = replica('ana', { ana: 'owner', bo: 'editor' }, { initialMarkdown: 'one two three' });
    const s = a.session.addSuggestion({ start: 4, end: 7, replacement: '2' });
    a.session.applyLocalEdit(0, 0, 'zero ');
    a.session.applyLocalEdit(a.session.markdown.length, 0, ' four');
    a.session.applySuggestion(s);
    expect(a.session.markdown).toBe('zero one 2 three four');
  });

  it('finds every comment’s range in one pass, equal to each anchor resolved alone, after edits around them', () => {
    const { session } = replica('ana', { ana: 'owner' }, { initialMarkdown: 'abcdefgh' });
    for (const [start, end] of [
      [0, 2],
      [2, 3],
      [3, 7],
      [8, 8],
    ]) {
      session.addComment({ start, end, body: `${start}-${end}` });
    }
    session.applyLocalEdit(2, 1, '');
    session.applyLocalEdit(0, 0, 'XY');
    const listed = session.listComments();
    expect(listed.map((item) => item.range)).toEqual(listed.map((item) => session.resolveAnchor(item.anchor)));
    expect(listed.map((item) => [item.body, item.range.start, item.range.end])).toEqual([
      ['0-2', 0, 4],
      ['2-3', 4, 4],
      ['3-7', 4, 8],
      ['8-8', 9, 9],
    ]);
  });

  it('keeps only the 64 most recently present participants', () => {
    let time = 0;
    const roles: Record<string, string> = { me: 'owner' };
    for (let i = 0; i < 65; i += 1) roles[`p${i}`] = 'viewer';
    const { session } = replica('me', roles, { now: () => ++time });
    for (let i = 0; i < 65; i += 1) {
      session.receive({ protocol: 'brindlemar.collaboration/v1', type: 'presence', version: 1, documentId: 'doc', sender: `p${i}`, presence: { name: `P${i}` } });
    }
    const actors = session.getPresence().map((entry) => entry.actor);
    expect(actors).toHaveLength(64);
    expect(actors).not.toContain('p0');
    expect(actors).toContain('p64');
  });
});

describe('validation', () => {
  const insert = { kind: 'insert', opId: 'insert:ana:1', actor: 'ana', seq: 1, id: 'ana:1', after: null, value: 'x' };
  it.each([
    ['not an object', 'x', 'Invalid collaboration operation'],
    ['a long op id', { ...insert, opId: 'i'.repeat(321) }, 'Operation id is invalid'],
    ['a bad actor', { ...insert, actor: '-ana' }, 'actorId must be a stable 1-64 character identifier'],
    ['seq 0', { ...insert, seq: 0 }, 'Operation sequence is invalid'],
    ['a foreign character id', { ...insert, id: 'bo:1' }, 'Character id must match its actor and sequence'],
    ['an anchor without seq', { ...insert, after: 'bo' }, 'Insertion anchor is invalid'],
    ['two characters', { ...insert, value: 'xy' }, 'Insertions contain exactly one Unicode character'],
    ['a lone high surrogate', { ...insert, value: '\ud800' }, 'Insertions must be well-formed text'],
    ['a lone low surrogate', { ...insert, value: '\udc00' }, 'Insertions must be well-formed text'],
    ['a bad target', { kind: 'delete', opId: 'delete:ana:1', actor: 'ana', seq: 1, target: '' }, 'Deletion target is invalid'],
    ['a bad entity', { kind: 'meta', opId: 'x', actor: 'ana', seq: 1, entity: 'note', id: 'n', action: 'delete' }, 'Metadata entity is invalid'],
    ['metadata without author', { kind: 'meta', opId: 'meta:comment:ana/n:ana:1', actor: 'ana', seq: 1, entity: 'comment', id: 'ana/n', action: 'upsert', data: {} }, 'Metadata data is invalid'],
    ['an item id naming no author', { kind: 'meta', opId: 'meta:comment:n:ana:1', actor: 'ana', seq: 1, entity: 'comment', id: 'n', action: 'delete' }, 'Metadata id is invalid'],
    [
      'an item claimed for another author',
      { kind: 'meta', opId: 'meta:comment:bo/n:ana:1', actor: 'ana', seq: 1, entity: 'comment', id: 'bo/n', action: 'upsert', data: { author: 'ana' } },
      'Metadata author must be the one its id names',
    ],
    [
      'a suggestion whose replacement holds a lone surrogate',
      { kind: 'meta', opId: 'meta:suggestion:ana/s:ana:1', actor: 'ana', seq: 1, entity: 'suggestion', id: 'ana/s', action: 'upsert', data: { author: 'ana', replacement: 'X\ud800Y', status: 'open' } },
      'Metadata data is invalid',
    ],
    [
      'a comment whose body holds a lone surrogate',
      { kind: 'meta', opId: 'meta:comment:ana/c:ana:1', actor: 'ana', seq: 1, entity: 'comment', id: 'ana/c', action: 'upsert', data: { author: 'ana', body: { text: ['ok', '\udc00'] } } },
      'Metadata data is invalid',
    ],
    ['an unknown kind', { ...insert, kind: 'move' }, 'Unknown collaboration operation'],
    ['a mismatched op id', { ...insert, opId: 'insert:ana:2' }, 'Operation id must match its actor and sequence'],
  ])('refuses %s', (_name, operation, message) => {
    expect(() => validateOperation(operation)).toThrow(message);
  });

  it('accepts an astral character and refuses states of another shape or document', () => {
    expect(validateOperation({ ...insert, value: '😀' }).kind).toBe('insert');
    expect(() => validateCollaborationState({ protocol: 'other', documentId: 'd', initialMarkdown: '', operations: [] })).toThrow('Collaboration state is invalid');
    expect(() => validateCollaborationState({ protocol: 'brindlemar.collaboration-state/v1', documentId: 'd', initialMarkdown: 'a\udbff', operations: [] })).toThrow(
      'Collaboration state is invalid',
    );
    const { session } = replica('ana', EDITORS);
    session.applyLocalEdit(0, 0, 'z');
    expect(() => createMarkdownCollaborationSession({ actorId: 'bo', documentId: 'other', state: session.exportState() })).toThrow('Collaboration state belongs to another document');
    const copy = createMarkdownCollaborationSession({ actorId: 'bo', documentId: 'doc', state: session.exportState() });
    expect(copy.markdown).toBe('zab');
    const elsewhere = createMarkdownCollaborationSession({ actorId: 'bo', documentId: 'doc', initialMarkdown: 'other' });
    expect(() => elsewhere.mergeState(session.exportState())).toThrow('The invite uses a different document baseline');
    expect(() => createMarkdownCollaborationSession({ actorId: 'bo', role: 'guest' })).toThrow('Unknown collaboration role');
    expect(() => session.receive({ protocol: 'brindlemar.collaboration/v1', type: 'operations', version: 1, documentId: 'doc', sender: 'bo', operations: [{ ...insert }] })).toThrow(
      'Operation actor does not match message sender',
    );
  });

  it('puts a lone surrogate given here in as U+FFFD, as a saved file holds it, so every peer takes the change', () => {
    const roles = { ana: 'owner', cy: 'commenter' };
    const ana = replica('ana', roles).session;
    const cy = replica('cy', roles).session;
    const id = cy.addSuggestion({ start: 0, end: 1, replacement: 'X\ud800Y' });
    cy.addComment({ start: 0, end: 1, body: 'odd \udc00' });
    cy.setPresence({ name: 'Cy\ud800' });
    for (const frame of cy.pendingMessages()) expect(ana.receive(frame)).toBe(true);
    ana.applySuggestion(id);
    ana.applyLocalEdit(0, 0, '\ud800');
    for (const frame of ana.pendingMessages()) cy.receive(frame);
    expect(ana.markdown).toBe('\ufffdX\ufffdYb');
    expect(cy.markdown).toBe(ana.markdown);
    expect(cy.listComments().map((item) => item.body)).toEqual(['odd \ufffd']);
    expect(ana.getPresence().map((entry) => entry.name)).toEqual(['Cy\ufffd']);
    // Sent by a peer as it is, a name with one is not taken.
    const presence = { protocol: 'brindlemar.collaboration/v1', type: 'presence', version: 1, documentId: 'doc', sender: 'cy', presence: { name: 'Mallory\ud800' } };
    expect(ana.receive(presence)).toBe(false);
    expect(ana.getPresence().map((entry) => entry.name)).toEqual(['Cy\ufffd']);
  });

  it('refuses a value with no JSON form', () => {
    const { session } = replica('ana', EDITORS);
    expect(() => session.setPresence({ name: 1n } as unknown as Record<string, unknown>)).toThrow('Collaboration payload must be JSON-compatible');
  });
});

describe('peers this replica cannot work with', () => {
  /** Events other than changes that `session` told its listeners. */
  function notices(session: MarkdownCollaborationSession) {
    const seen: unknown[] = [];
    session.subscribe((event) => {
      if (event.type !== 'change') seen.push(event.type === 'base' ? { type: 'base', actor: event.actor, documentId: event.state.documentId } : event);
    });
    return seen;
  }

  it('tells once per peer that its frames are for another document, applies none, and offers its shared state', () => {
    const here = replica('ana', EDITORS, { documentId: 'document-here' });
    const there = replica('bo', EDITORS, { documentId: 'document-there' });
    const seen = notices(here.session);
    there.session.applyLocalEdit(2, 0, '!');
    there.session.applyLocalEdit(3, 0, '?');
    there.session.setPresence({ name: 'Bo' });
    for (const frame of there.session.pendingMessages()) expect(here.session.receive(frame)).toBe(false);
    expect(here.session.markdown).toBe('ab');
    expect(seen).toEqual([{ type: 'other-document', actor: 'bo' }]);

    // Back from a reconnect, the other copy asks to catch up: that offers nothing to take.
    there.session.catchUp();
    expect(here.session.receive(there.session.pendingMessages().at(-1))).toBe(false);
    expect(seen).toEqual([{ type: 'other-document', actor: 'bo' }]);

    there.session.shareState();
    const state = there.session.pendingMessages().at(-1)!;
    expect(here.session.receive(state)).toBe(true);
    expect(seen.at(-1)).toEqual({ type: 'base', actor: 'bo', documentId: 'document-there' });
    const taken = createMarkdownCollaborationSession({ actorId: 'ana', documentId: 'document-there', state: (state as { state: unknown }).state });
    expect(taken.markdown).toBe('ab!?');
  });

  it('tells once that someone else sends under its own actor id, and not for its own frames coming back', () => {
    const mine = replica('ana', EDITORS);
    const namesake = replica('ana', EDITORS, { idFactory: () => 'other' });
    const seen = notices(mine.session);
    mine.session.applyLocalEdit(0, 0, 'x');
    for (const frame of mine.session.pendingMessages()) expect(mine.session.receive(frame)).toBe(false);
    expect(seen).toEqual([]);
    namesake.session.applyLocalEdit(2, 0, 'y');
    namesake.session.applyLocalEdit(3, 0, 'z');
    for (const frame of namesake.session.pendingMessages()) expect(mine.session.receive(frame)).toBe(false);
    expect(seen).toEqual([{ type: 'same-actor' }]);
  });
});
