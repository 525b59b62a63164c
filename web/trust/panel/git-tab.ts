// The Git tab: the file's branch, state and repository, and its commits.
// Read-only: nothing here changes the repository.
import { lookupMessage } from '../../i18n';
import { button, el, say } from './dom';
import { formatTime, gitBranchWords, gitFileWords, shortHash, type GitAwareness } from './format';
import type { PanelContext } from './context';

export const GIT_HISTORY_LIMIT = 80;

interface GitCommit {
  hash?: string;
  shortHash?: string;
  committedAt?: string | number;
  author?: string;
  summary?: string;
}

function card(labelKey: string, value: string): HTMLElement {
  return el('div', { class: 'st-card' }, say('span', labelKey), el('strong', {}, value));
}

export function createGitTab(ctx: PanelContext) {
  function read(working: string) {
    return ctx.run(working, async (generation) => {
      const path = ctx.documentPath();
      const [awarenessAnswer, historyAnswer] = await Promise.all([ctx.api('gitFileAwareness')(path), ctx.api('gitFileHistory')(path, GIT_HISTORY_LIMIT)]);
      if (ctx.stale(generation)) return;
      const awareness = (awarenessAnswer ?? {}) as GitAwareness;
      const history = (historyAnswer ?? {}) as { commits?: GitCommit[] };
      const heading = [
        el('div', { class: 'st-heading' }, say('h3', 'trust.gitAwareness'), button('trust.refresh', () => read('trust.readingGitSafely'))),
        say('p', 'trust.gitHelp', undefined, { class: 'st-help' }),
      ];
      if (!awareness.repository) {
        ctx.show(...heading, say('p', awareness.gitAvailable ? 'trust.notRepository' : 'trust.gitMissing', undefined, { class: 'st-empty' }));
        ctx.status('trust.gitRead');
        return;
      }
      const commits = Array.isArray(history.commits) ? history.commits : [];
      const rows = commits.map((commit) =>
        el(
          'li',
          { class: 'st-row' },
          el(
            'span',
            { class: 'st-row-text' },
            el('strong', {}, commit.summary || lookupMessage('trust.noCommitMessage')),
            el('small', {}, [commit.shortHash || shortHash(commit.hash), formatTime(commit.committedAt), commit.author || lookupMessage('trust.unknownAuthor')].join(' · ')),
          ),
        ),
      );
      ctx.show(
        ...heading,
        el(
          'div',
          { class: 'st-cards' },
          card('trust.branch', gitBranchWords(awareness)),
          card('trust.file', gitFileWords(awareness)),
          card('trust.repository', awareness.repositoryRoot || '—'),
        ),
        say('h4', 'trust.fileHistory'),
        rows.length > 0
          ? el('ul', { class: 'st-list' }, ...rows)
          : say('p', awareness.untracked ? 'trust.notCommitted' : 'trust.noCommits', undefined, { class: 'st-empty' }),
      );
      if (awareness.conflicted) ctx.status('trust.gitReportsConflict', undefined, 'error');
      else ctx.status('trust.gitRead');
    });
  }

  return { render: () => read('trust.readingGit'), reset() {} };
}
