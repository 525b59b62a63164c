/** What a manifest may request and the host may grant, in the order they are listed. */
export const CAPABILITIES = Object.freeze([
  'command.register',
  'pane.register',
  'parser.register',
  'export.register',
  'file.read',
  'file.write',
  'network.fetch',
] as const);

export type Capability = (typeof CAPABILITIES)[number];

/** Each kind of registration an extension may declare, with the capability it needs. */
export const REGISTRATION_CAPABILITIES = Object.freeze({
  command: 'command.register',
  pane: 'pane.register',
  parser: 'parser.register',
  exporter: 'export.register',
} as const satisfies Record<string, Capability>);

export type RegistrationKind = keyof typeof REGISTRATION_CAPABILITIES;

/** Extension and registration ids: a lower-case letter, then lower-case letters and digits, in groups joined by ".", "_" or "-". */
export const STABLE_ID = /^[a-z][a-z0-9]*(?:[._-][a-z0-9]+)*$/;

export function isCapability(value: unknown): value is Capability {
  return (CAPABILITIES as readonly unknown[]).includes(value);
}

export function isRegistrationKind(value: unknown): value is RegistrationKind {
  return typeof value === 'string' && Object.hasOwn(REGISTRATION_CAPABILITIES, value);
}
