function parts(version: string): { core: number[]; preRelease: string } {
  const withoutBuild = version.split('+')[0];
  const dash = withoutBuild.indexOf('-');
  const core = dash < 0 ? withoutBuild : withoutBuild.slice(0, dash);
  return { core: core.split('.').map(Number), preRelease: dash < 0 ? '' : withoutBuild.slice(dash + 1) };
}

/**
 * Orders two semantic versions: negative when `a` is older, positive when
 * newer, zero when equal. Build metadata does not count; a pre-release comes
 * before its release, and pre-releases compare numbers as numbers
 * (beta.2 before beta.10).
 */
export function compareVersions(a: string, b: string): number {
  const left = parts(a);
  const right = parts(b);
  for (let index = 0; index < 3; index += 1) {
    const difference = (left.core[index] ?? 0) - (right.core[index] ?? 0);
    if (difference !== 0) return difference;
  }
  if (left.preRelease === right.preRelease) return 0;
  if (left.preRelease === '') return 1;
  if (right.preRelease === '') return -1;
  return left.preRelease.localeCompare(right.preRelease, 'en', { numeric: true });
}
