// The serializer of the visual editor writes a final newline that the source
// may lack, and for a document ending in a list or code block it may start
// writing one only after the first edit. Neither newline is the user's.
import { trailingLineFeeds } from '../../core';

export interface TrimmedVisuals {
  previous: string;
  next: string;
  consumedLateSyntheticFinalNewline: boolean;
}

/** The previous and next serializations with a final newline the source does not have taken off. */
export function trimSyntheticFinalNewline(
  source: string,
  previous: string,
  next: string,
  allowLateSyntheticFinalNewline: boolean,
): TrimmedVisuals {
  const sourceFeeds = trailingLineFeeds(source);
  const previousFeeds = trailingLineFeeds(previous);
  if (previousFeeds === sourceFeeds + 1 && next.endsWith('\n')) {
    return { previous: previous.slice(0, -1), next: next.slice(0, -1), consumedLateSyntheticFinalNewline: false };
  }
  if (allowLateSyntheticFinalNewline && previousFeeds === sourceFeeds && trailingLineFeeds(next) === previousFeeds + 1) {
    return { previous, next: next.slice(0, -1), consumedLateSyntheticFinalNewline: true };
  }
  return { previous, next, consumedLateSyntheticFinalNewline: false };
}
