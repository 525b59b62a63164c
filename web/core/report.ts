// Failures of work nobody waits on. The status bar is for what the user can
// act on; the rest still says on the console what failed and why.

/** A rejection handler that logs "<what> failed" with the error, then answers `fallback`. */
export function logFailure(what: string): (error: unknown) => undefined;
export function logFailure<T>(what: string, fallback: T): (error: unknown) => T;
export function logFailure<T>(what: string, fallback?: T): (error: unknown) => T | undefined {
  return (error) => {
    console.error(`${what} failed:`, error);
    return fallback;
  };
}
