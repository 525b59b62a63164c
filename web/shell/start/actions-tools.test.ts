// The writing, knowledge, sharing and extension tools through the start-up wiring.
import { checkActionsFor } from './actions-wiring-fixture';

checkActionsFor('tools');
