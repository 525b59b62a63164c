// The convergence model: five peers of every role, one of them hostile, take
// honest steps in rounds while their frames are delivered in random orders,
// some twice; one may be away and ask for what it missed, another may leave
// for good. A seed replays one run.
import { expect } from 'vitest';
import type { MarkdownCollaborationSession } from './session';
import { replica } from './session-fixture';

type Frame = Record<string, unknown>;

/** The part of a replica every peer must agree on. */
export function visibleState(session: MarkdownCollaborationSession) {
  const strip = (items: { id: string; range: unknown; [key: string]: unknown }[]) =>
    items.map(({ id, range, body, replacement, status, resolved, note }) => ({ id, range, body, replacement, status, resolved, note })).sort((a, b) => (a.id < b.id ? -1 : 1));
  return { markdown: session.markdown, comments: strip(session.listComments()), suggestions: strip(session.listSuggestions()) };
}


export const ROLES = { ana: 'owner', bo: 'editor', cy: 'commenter', di: 'viewer', eve: 'commenter' };
const HONEST = ['ana', 'bo', 'cy', 'di'] as const;

/** A small seeded generator, so a failing order can be replayed. */
function random(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n: number) => Math.floor(next() * n);
  const pick = <T>(items: readonly T[]): T | undefined => items[below(items.length)];
  const shuffle = (count: number) => {
    const order = Array.from({ length: count }, (_, i) => i);
    for (let i = count - 1; i > 0; i -= 1) {
      const j = below(i + 1);
      [order[i], order[j]] = [order[j]!, order[i]!];
    }
    return order;
  };
  return { next, below, pick, shuffle };
}

function frameOf(sender: string, operations: unknown[]): Frame {
  return { protocol: 'brindlemar.collaboration/v1', type: 'operations', version: 1, documentId: 'doc', sender, batchId: `${sender}-forged`, operations };
}

/** A frame no check may let through changes nothing, and a malformed one is refused whole. */
function receiveAny(session: MarkdownCollaborationSession, frame: Frame) {
  try {
    session.receive(frame);
  } catch {
    // Refused as malformed; the replica is as it was.
  }
}

/** One honest step of `actor`, within what its role allows; a step the state no longer allows is skipped. */
function honestStep(session: MarkdownCollaborationSession, actor: string, rng: ReturnType<typeof random>, keep: string) {
  const length = Array.from(session.markdown).length;
  const span = () => {
    const start = rng.below(length + 1);
    return { start, end: Math.min(length, start + rng.below(3)) };
  };
  const mine = (items: { id: string; author?: unknown }[]) => items.filter((item) => item.author === actor && item.id !== keep);
  const open = session.listSuggestions().filter((item) => item.status === 'open');
  const steps: (() => unknown)[] = [];
  if (session.hasPermission('edit')) {
    steps.push(() => session.applyLocalEdit(span().start, 0, String.fromCharCode(97 + rng.below(26))));
    steps.push(() => length > 0 && session.applyLocalEdit(rng.below(length), 1, ''));
    const target = rng.pick(open);
    if (target) steps.push(() => (rng.next() < 0.6 ? session.applySuggestion(target.id) : session.updateSuggestion(target.id, { status: 'rejected' })));
  }
  if (session.hasPermission('comment')) {
    steps.push(() => session.addComment({ ...span(), body: `${actor} ${rng.below(100)}` }));
    const own = rng.pick(mine(session.listComments()));
    if (own) steps.push(() => session.updateComment(own.id, { body: `${actor} edits ${rng.below(100)}` }), () => session.removeComment(own.id));
    const any = rng.pick(session.listComments());
    if (any && session.hasPermission('moderate')) steps.push(() => session.updateComment(any.id, { resolved: true }));
  }
  if (session.hasPermission('suggest')) {
    steps.push(() => session.addSuggestion({ ...span(), replacement: `${actor[0]}${rng.below(10)}`, note: 'why' }));
    const own = rng.pick(mine(session.listSuggestions()));
    if (own) steps.push(() => session.updateSuggestion(own.id, { note: `${actor} note ${rng.below(100)}` }));
  }
  const step = rng.pick(steps);
  if (!step) return;
  try {
    step();
  } catch (error) {
    // Only a step the replica's own state no longer allows may fail.
    expect((error as Error).message).toMatch(/Unknown open suggestion|Edit start is out of range/);
  }
}

/** What a hostile commenter sends, numbered after the highest seen so far: other people's items changed, a decision it may not make, text, a numbering no one reached. */
function hostileFrames(eve: MarkdownCollaborationSession, highest: number, keep: string, rng: ReturnType<typeof random>): Frame[] {
  const seq = highest + 1;
  const meta = (entity: string, id: string, action: string, data?: Record<string, unknown>) => ({
    kind: 'meta',
    opId: `meta:${entity}:${id}:eve:${seq}`,
    actor: 'eve',
    seq,
    entity,
    id,
    action,
    ...(data ? { data } : {}),
  });
  const kept = eve.listComments().find((item) => item.id === keep);
  const frames: Frame[] = [frameOf('eve', [meta('comment', keep, 'delete')])];
  if (kept) {
    const { id: _id, range: _range, ...data } = kept;
    frames.push(frameOf('eve', [meta('comment', keep, 'upsert', { ...data, body: 'defaced' })]));
  }
  const open = rng.pick(eve.listSuggestions().filter((item) => item.status === 'open'));
  if (open) {
    const { id, range: _range, ...data } = open;
    frames.push(frameOf('eve', [meta('suggestion', id, 'upsert', { ...data, status: 'accepted', acceptedAt: 1, acceptedBy: 'eve' })]));
    frames.push(frameOf('eve', [meta('suggestion', id, 'upsert', { ...data, note: 'defaced' })]));
  }
  frames.push(frameOf('eve', [{ kind: 'insert', opId: `insert:eve:${seq}`, actor: 'eve', seq, id: `eve:${seq}`, after: null, value: '!' }]));
  frames.push(frameOf('eve', [{ kind: 'insert', opId: 'insert:eve:90000', actor: 'eve', seq: 90_000, id: 'eve:90000', after: null, value: '?' }]));
  frames.push(frameOf('eve', [meta('comment', 'ana/forged', 'upsert', { author: 'eve', body: 'defaced' })]));
  // Three of them a round, so a replica never holds more frames than it keeps while waiting for earlier ones.
  return rng.shuffle(frames.length).slice(0, 3).map((index) => frames[index]!);
}

export interface RunOptions {
  /** One honest peer is away for rounds 1 and 2 and asks for what it missed when back. */
  drop?: boolean;
  /** Before anything else the owner pastes 15,000 characters, which everyone receives. */
  paste?: boolean;
  /** An editor types while the peer is away, every peer present receives it, and it leaves for good. */
  leave?: boolean;
  /** Once the peer is back, the owner shares the whole document. */
  share?: boolean;
}

/**
 * Five rounds of honest steps and hostile frames, delivered in random
 * orders, some twice. With `drop`, one honest peer is away for rounds 1 and
 * 2: nothing sent meanwhile reaches it, what it does waits in its queue,
 * and back, it asks the others for what it missed.
 */
async function run(seed: number, { drop = false, paste = false, leave = false, share = false }: RunOptions = {}) {
  const rng = random(seed);
  const peers = Object.fromEntries([...HONEST, 'eve'].map((actor) => [actor, replica(actor, ROLES, { initialMarkdown: 'shared text' }).session]));
  // What each peer sends goes out through a transport that keeps it for the test to deliver.
  const sent = new Map<string, Frame[]>();
  const connect = (actor: string) => {
    const list = sent.get(actor) ?? [];
    sent.set(actor, list);
    peers[actor]!.attachTransport({ send: (frame) => list.push(frame as Frame), subscribe: () => () => undefined });
  };
  for (const actor of Object.keys(peers)) connect(actor);
  const frames: Frame[] = [];
  let highest = 0;
  const delivered = new Map<string, Set<number>>(Object.keys(peers).map((actor) => [actor, new Set()]));
  // When the editor leaves, the one away is a commenter or a viewer: only the owner is left to hand on the editor's text.
  const away = drop ? rng.pick(leave ? (['cy', 'di'] as const) : HONEST)! : null;
  const gone = new Set<string>();
  let offline = false;
  const present = () => Object.entries(peers).filter(([actor]) => !gone.has(actor));
  const collect = async () => {
    for (const [actor, session] of present()) {
      if (offline && actor === away) continue;
      await session.flush();
      const list = sent.get(actor)!;
      for (const frame of list.splice(0)) {
        frames.push(frame);
        const operations = (frame.operations ?? (frame.state as Frame | undefined)?.operations ?? []) as { seq: number }[];
        for (const operation of operations) highest = Math.max(highest, operation.seq);
      }
    }
  };
  /** Each replica receives some of what it has not seen, in a random order. */
  const exchange = (share: number) => {
    for (const [actor, session] of present()) {
      const seen = delivered.get(actor)!;
      for (const index of rng.shuffle(frames.length)) {
        if (seen.has(index) || rng.next() >= share) continue;
        seen.add(index);
        receiveAny(session, frames[index]!);
      }
    }
  };
  /** Frames not yet delivered to the peer that is away never reach it. */
  const lose = () => {
    if (offline) for (let index = 0; index < frames.length; index += 1) delivered.get(away!)!.add(index);
  };
  const keep = peers.ana!.addComment({ start: 0, end: 6, body: 'keep me' });
  if (paste) peers.ana!.applyLocalEdit(6, 0, 'pasted text. '.repeat(1154).slice(0, 15_000));
  await collect();
  exchange(1);
  for (let round = 0; round < 5; round += 1) {
    if (away && round === 1) {
      offline = true;
      peers[away]!.detachTransport();
    }
    if (away && round === 3) {
      offline = false;
      connect(away);
      peers[away]!.catchUp();
      if (share) peers.ana!.shareState();
    }
    for (const actor of HONEST) if (!gone.has(actor)) honestStep(peers[actor]!, actor, rng, keep);
    peers.eve!.addComment({ start: 0, end: 1, body: 'eve' });
    await collect();
    frames.push(...hostileFrames(peers.eve!, highest, keep, rng));
    lose();
    exchange(0.5);
    if (leave && round === 2) {
      // The others present get all of it before it leaves.
      peers.bo!.applyLocalEdit(0, 0, 'bo-wrote-this ');
      await collect();
      lose();
      exchange(1);
      gone.add('bo');
    }
  }
  // Until every answer has been delivered and none is left to make.
  for (let count = -1; count !== frames.length; ) {
    count = frames.length;
    exchange(1);
    await collect();
  }
  const fresh = [0, 1].map((n) => {
    const viewer = replica(`fresh${n}`, { ...ROLES, [`fresh${n}`]: 'viewer' }, { initialMarkdown: 'shared text' }).session;
    for (const index of rng.shuffle(frames.length)) {
      receiveAny(viewer, frames[index]!);
      if (rng.next() < 0.3) receiveAny(viewer, frames[index]!);
    }
    return viewer;
  });
  for (const actor of gone) peers[actor]!.close();
  return { peers: Object.fromEntries(present()) as Record<string, MarkdownCollaborationSession>, fresh, keep };
}

/** Runs seeds 1 to `seeds` with `options` and checks that every replica ends equal, with none of the hostile changes. */
export async function expectConvergence(seeds: number, options: RunOptions): Promise<void> {
  for (let seed = 1; seed <= seeds; seed += 1) {
    const { peers, fresh, keep } = await run(seed, options);
    const expected = visibleState(peers.ana!);
    for (const session of [...Object.values(peers), ...fresh]) expect(visibleState(session), `seed ${seed}, ${session.actorId}`).toEqual(expected);
    const comments = peers.ana!.listComments();
    expect(comments.find((item) => item.id === keep)?.body, `seed ${seed}`).toBe('keep me');
    expect(JSON.stringify(expected)).not.toContain('defaced');
    expect(peers.ana!.listSuggestions().filter((item) => item.acceptedBy === 'eve')).toEqual([]);
    expect(peers.ana!.getAuthorship().map((run) => run.author)).not.toContain('eve');
    if (options.paste) expect(expected.markdown, `seed ${seed}`).toContain('pasted text. '.repeat(100));
    // What the editor typed before it left reached everyone, however much of it was deleted since.
    const made = (session: MarkdownCollaborationSession) => session.exportState().operations.filter((operation) => operation.actor === 'bo').length;
    if (options.leave) for (const session of Object.values(peers)) expect(made(session), `seed ${seed}, ${session.actorId}`).toBe(made(peers.ana!));
    // A replica still asking keeps a timer, which would keep every run's replicas in memory.
    for (const session of [...Object.values(peers), ...fresh]) session.close();
  }
}
