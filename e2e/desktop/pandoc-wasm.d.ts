// The part of npm `pandoc-wasm` the stand-in engine uses.
declare module 'pandoc-wasm' {
  /** Runs Pandoc on `stdin` with options as a defaults file names them; `files` are the only files it can read. */
  export function convert(
    options: Record<string, unknown>,
    stdin: string,
    files: Record<string, Blob | string>,
  ): Promise<{ stderr: string; files: Record<string, Blob | undefined> }>;
}
