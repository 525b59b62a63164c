// What the fidelity bench loads into its page.
export * as alignment from '../web/editor/fidelity/alignment';
export { createFidelityReconciler } from '../web/editor/fidelity/fidelity-reconciler';
