// Before the open document is renamed from the title or the sidebar: the links
// to it that the warm index knows, and the question whether to update them.
import { logFailure } from '../../core/report';
import { wikiRewriteBreaks } from '../../render/wiki-link';
import type { LifecycleDependencies } from './ports';

/** What a rename would change in other notes, and where it runs. */
export interface RenameLinkPlan {
  root: string;
  sourceRelative: string;
  /** Links the rename can rewrite. */
  links: number;
  /** Notes holding those links. */
  documents: number;
  /** True when the renamed note links to itself, so its own text changes too. */
  touchesSource: boolean;
  /** True when a wiki link cannot carry the new name: its links cannot be updated, only the file renamed. */
  wikiCannotName: boolean;
}

/** How the user wants the rename done. */
export type RenameLinkChoice = 'update' | 'rename' | 'cancel';

interface PlanEntry {
  documentPath?: unknown;
  kind?: unknown;
  from?: unknown;
  to?: unknown;
}

/** The plan's entries the rename would rewrite ("not rewritten" marks a link it cannot place). */
function rewritable(plan: unknown): PlanEntry[] {
  if (!Array.isArray(plan)) return [];
  return plan.filter((entry): entry is PlanEntry => !!entry && typeof entry === 'object' && (entry as PlanEntry).to !== 'not rewritten');
}

/**
 * Plans the rename of `path` to `name` with the warm index of the first root
 * (the sidebar's folder, then the Library's folders) that holds it. Null when
 * no root holds it, no link would change, or the plan could not be made: the
 * rename then goes ahead without a question.
 */
export async function planRenameLinks(deps: Pick<LifecycleDependencies, 'host' | 'sidebar'>, roots: readonly string[], path: string, name: string): Promise<RenameLinkPlan | null> {
  const relative = deps.sidebar?.selectedRelativePath;
  const plan = deps.host.renameWorkspaceFile;
  if (!relative || !plan) return null;
  for (const root of roots) {
    const sourceRelative = relative(root, path);
    if (!sourceRelative) continue;
    try {
      const result = (await plan(root, sourceRelative, name, false, false, true)) as { rewritePlan?: unknown; destinationPath?: unknown } | null;
      const entries = rewritable(result?.rewritePlan);
      if (entries.length === 0) return null;
      const documents = new Set(entries.map((entry) => entry.documentPath));
      // The desktop lists the renamed note's own rewrites under its new path, the browser edition under its old one.
      const touchesSource = documents.has(path) || documents.has(result?.destinationPath);
      const destination = `${sourceRelative.slice(0, sourceRelative.lastIndexOf('/') + 1)}${name}`;
      const wikiCannotName = entries.some((entry) => wikiRewriteBreaks(entry, destination));
      return { root, sourceRelative, links: entries.length, documents: documents.size, touchesSource, wikiCannotName };
    } catch (error) {
      return logFailure('Planning the link updates of a rename', null)(error);
    }
  }
  return null;
}

/**
 * Asks "Update {count} links in {documents} notes?": Update links, Rename only or Cancel. When wiki links
 * cannot carry the new name, says so and offers only Rename only or Cancel.
 */
export async function askAboutLinks(deps: Pick<LifecycleDependencies, 'showChoice' | 'message'>, plan: RenameLinkPlan): Promise<RenameLinkChoice> {
  if (plan.wikiCannotName) {
    const answer = await deps.showChoice({
      get message() { return deps.message('workflow.linksCannotFollowTitle', { count: plan.links, documents: plan.documents }); },
      get detail() { return deps.message('workflow.linksCannotFollowDetail'); },
      get primary() { return deps.message('workflow.renameOnly'); },
      secondary: null,
    });
    return answer === 'save' ? 'rename' : 'cancel';
  }
  const answer = await deps.showChoice({
    get message() { return deps.message('workflow.updateLinksTitle', { count: plan.links, documents: plan.documents }); },
    get detail() { return deps.message('workflow.updateLinksDetail'); },
    get primary() { return deps.message('workflow.updateLinks'); },
    get secondary() { return deps.message('workflow.renameOnly'); },
  });
  return answer === 'save' ? 'update' : answer === 'discard' ? 'rename' : 'cancel';
}
