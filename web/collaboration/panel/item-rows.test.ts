import { beforeAll, describe, expect, it, vi } from 'vitest';
import { registerCollaborationCatalog } from '../collaboration-catalog';
import { createItemRows, type ItemRow } from './item-rows';

beforeAll(registerCollaborationCatalog);

const row = (id: string, meta: string, act = vi.fn()): ItemRow => ({ id, text: `Body ${id}`, meta, actions: [{ key: 'collaboration.remove', focusId: `remove:${id}`, act }] });

describe('list rows kept by item id', () => {
  it('a redraw keeps each row and its focused button, writes what changed, follows the new order and acts as drawn last', () => {
    const list = document.createElement('ul');
    document.body.append(list);
    const rows = createItemRows(list);
    rows.draw([row('a', 'characters 0–5'), row('b', 'characters 6–9')], 'collaboration.noComments');
    const [first, second] = [...list.children];
    const button = first!.querySelector('button')!;
    button.focus();

    const latest = vi.fn();
    rows.draw([row('b', 'characters 7–10'), row('a', 'characters 0–5', latest), row('c', 'characters 11–12')], 'collaboration.noComments');
    expect([...list.children].slice(0, 2)).toEqual([second, first]);
    expect([...list.querySelectorAll('small')].map((node) => node.textContent)).toEqual(['characters 7–10', 'characters 0–5', 'characters 11–12']);
    expect(document.activeElement).toBe(button);
    button.click();
    expect(latest).toHaveBeenCalledOnce();

    rows.draw([], 'collaboration.noComments');
    expect([...list.children].map((node) => node.className)).toEqual(['collab-empty']);
    list.remove();
  });
});
