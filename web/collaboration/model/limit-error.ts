/** Which limit refused a change: the comments and suggestions of a session, or those of one peer's frame. */
export type CollaborationLimit = 'items' | 'frame-metadata';

/** A change refused because it would pass one of the session's limits; `max` is that limit. */
export class CollaborationLimitError extends Error {
  constructor(
    readonly limit: CollaborationLimit,
    readonly max: number,
  ) {
    super(limit === 'items' ? `A session holds at most ${max} comments and suggestions` : `A frame carries at most ${max} comment and suggestion changes`);
  }
}
