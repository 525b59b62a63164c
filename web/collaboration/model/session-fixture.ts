// Sessions for the tests, without transport.
import { createMarkdownCollaborationSession, type CollaborationSessionOptions } from './session';
import { createRoleAccessController } from './roles';

/** A replica without transport: its frames stay queued and the test delivers copies; every participant in `roles` is known. */
export function replica(actorId: string, roles: Record<string, string>, options: Partial<CollaborationSessionOptions> = {}) {
  const session = createMarkdownCollaborationSession({
    actorId,
    documentId: 'doc',
    initialMarkdown: 'ab',
    role: roles[actorId],
    accessController: createRoleAccessController({ participants: new Map(Object.entries(roles)) }),
    idFactory: (() => {
      let n = 0;
      return () => `${actorId}-id-${++n}`;
    })(),
    now: () => 1000,
    ...options,
  });
  return { session };
}

/** Two editors and an owner. */
export const EDITORS = { ana: 'editor', bo: 'editor', cy: 'owner' };
