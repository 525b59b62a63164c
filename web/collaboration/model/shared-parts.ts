// A document shared in parts by a copy with another initial text or id: the
// parts of one sender are gathered in order until the last, so that a new
// session can start from the whole of it.
import type { CollaborationState } from './operations';

export class SharedParts {
  private current: { sender: string; shareId: string; next: number; state: CollaborationState } | null = null;

  /**
   * Adds part `part` of share `shareId` from `sender`; answers the whole state
   * once its last part came, else null. A part out of order starts over, and
   * a share past `maxOperations` is given up.
   */
  add(sender: string, shareId: string, part: number, last: boolean, state: CollaborationState, maxOperations: number): CollaborationState | null {
    const current = this.current;
    const continues =
      current !== null &&
      current.sender === sender &&
      current.shareId === shareId &&
      current.next === part &&
      current.state.documentId === state.documentId &&
      current.state.initialMarkdown === state.initialMarkdown;
    if (!continues) {
      this.current = null;
      if (part !== 1) return null;
    }
    const gathered = continues ? current!.state : { ...state, operations: [] };
    gathered.operations.push(...state.operations);
    if (gathered.operations.length > maxOperations) {
      this.current = null;
      return null;
    }
    this.current = last ? null : { sender, shareId, next: part + 1, state: gathered };
    return last ? gathered : null;
  }

  clear(): void {
    this.current = null;
  }
}
