// Unsaved work is settled before the program ends: every close request, Quit
// and exit request of the backend leads to one prompt at a time.
import type { Choice, ChoiceModalOptions } from '../choice-modal/choice-modal';
import type { CloseRequest } from '../ipc/window';
import { logFailure } from '../../core/report';
import type { HostTransport } from '../host/transport';

export interface CloseGuard {
  isDirty(): boolean;
  save(): Promise<unknown>;
}

export interface ExitPromptDependencies {
  /** Null in the browser edition. */
  transport: HostTransport | null;
  onCloseRequested(handler: (request: CloseRequest) => Promise<void>): Promise<unknown>;
  showChoice(options: ChoiceModalOptions): Promise<Choice>;
  message(key: string): string;
  /** Runs `listener` after each change of the interface language. */
  onLanguageChange?(listener: () => void): void;
  closeWindow?: () => void;
}

export function createExitPrompt(deps: ExitPromptDependencies) {
  let guard: CloseGuard | null = null;
  let running: Promise<boolean> | null = null;
  let handshakeStarted = false;
  let fallbackSent = false;
  let leaveHandler: ((event: BeforeUnloadEvent) => void) | null = null;

  async function prompt(): Promise<boolean> {
    let approved = true;
    if (guard?.isDirty()) {
      const answer = await deps.showChoice({
        get message() { return deps.message('workflow.unsavedTitle'); },
        get detail() { return deps.message('workflow.unsavedQuestion'); },
      });
      if (answer === 'cancel') approved = false;
      else if (answer === 'save') approved = Boolean(await guard.save().catch(logFailure('Saving before the exit', false))) && !guard.isDirty();
    }
    await deps.transport!.invoke('resolve_app_exit', { approved });
    return approved;
  }

  /** The one exit prompt; resolves whether the exit was approved. */
  function runExitPrompt(): Promise<boolean> {
    if (running) return running;
    const current = prompt();
    running = current;
    const forget = () => {
      if (running === current) running = null;
    };
    current.then(forget, forget);
    return current;
  }

  /**
   * Words, in the current language, the question the shell asks by itself
   * when this page leaves a close request unanswered (a page that hangs).
   */
  function sendCloseFallback(transport: HostTransport): void {
    void transport
      .invoke('plugin:window|set_close_fallback', {
        message: deps.message('workflow.pageSilentTitle'),
        detail: deps.message('workflow.pageSilentQuestion'),
        wait: deps.message('workflow.pageSilentWait'),
        close: deps.message('workflow.pageSilentClose'),
      })
      .catch(logFailure('Wording the question for an unanswered close'));
  }

  async function startHandshake(transport: HostTransport): Promise<void> {
    try {
      await transport.listen('app-exit-requested', () => void runExitPrompt().catch(logFailure('The exit prompt')));
      if (await transport.invoke('app_exit_renderer_ready')) await runExitPrompt();
    } catch (error) {
      // The next close guard starts the handshake again.
      logFailure('The exit handshake')(error);
      handshakeStarted = false;
    }
  }

  function registerCloseGuard(next: CloseGuard): void {
    guard = next;
    const transport = deps.transport;
    if (!transport) {
      if (leaveHandler) window.removeEventListener('beforeunload', leaveHandler);
      leaveHandler = (event) => {
        if (!guard?.isDirty()) return;
        event.preventDefault();
        event.returnValue = '';
      };
      window.addEventListener('beforeunload', leaveHandler);
      return;
    }
    if (!handshakeStarted) {
      handshakeStarted = true;
      if (!fallbackSent) {
        fallbackSent = true;
        sendCloseFallback(transport);
        deps.onLanguageChange?.(() => sendCloseFallback(transport));
      }
      void startHandshake(transport);
    }
    void deps
      .onCloseRequested(async (request) => {
        request.preventDefault();
        await runExitPrompt().catch(logFailure('The exit prompt'));
      })
      .catch(logFailure('Listening for close requests'));
  }

  function requestQuit(): Promise<boolean> {
    if (deps.transport) return runExitPrompt();
    (deps.closeWindow ?? (() => window.close()))();
    return Promise.resolve(true);
  }

  return { registerCloseGuard, requestQuit, runExitPrompt };
}
