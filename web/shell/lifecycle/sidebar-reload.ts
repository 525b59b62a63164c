// Keeping the file sidebar true after a file operation of the program.
import { logFailure } from '../../core/report';
import type { LifecycleSidebar } from './ports';

const atOrBelow = (path: string, folder: string) => {
  const base = folder.endsWith('/') ? folder.slice(0, -1) : folder;
  return path === base || path.startsWith(`${base}/`);
};

/**
 * Reloads the sidebar's tree when the folder it shows holds any of `paths`
 * (the files an operation created, moved or removed), at any depth.
 */
export function reloadSidebarShowing(sidebar: LifecycleSidebar | undefined, paths: readonly (string | null | undefined)[]): void {
  const folder = sidebar?.shownFolder?.();
  if (!folder || !sidebar?.loadFolder) return;
  if (!paths.some((path) => typeof path === 'string' && atOrBelow(path, folder))) return;
  void Promise.resolve(sidebar.loadFolder(folder)).catch(logFailure('Reloading the sidebar'));
}
