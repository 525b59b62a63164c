// The result conventions of host members.

/** A failure in text form: a message text unchanged, an error as "Name: message". */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

export type HostResult<T extends object = object> = ({ ok: true } & T) | { ok: false; error: string };

/** Runs `work` and answers {ok: true, …} or {ok: false, error}; never rejects. */
export async function resultObject<T extends object>(work: () => Promise<T>): Promise<HostResult<T>> {
  try {
    return { ok: true, ...(await work()) };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}
