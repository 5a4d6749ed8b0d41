import type { PiniaPluginContext, StoreDefinition } from 'pinia'
import { getActivePinia } from 'pinia'
import { ownUserState } from '@/protocol/userState'

const initialStates = new Map<string, string>()

/** Pinia plugin: records each store's state as it is created, the state a dropped store returns to. */
export function recordInitialState({ store }: PiniaPluginContext): void {
  initialStates.set(store.$id, JSON.stringify(store.$state))
}

/**
 * Names a store as an owner of per-user state: sign-out runs its `$reset`, and it is empty when
 * its state is the one it was created with (a store not created yet holds nothing).
 */
export function ownStoreState<S extends { $id: string; $state: object }>(
  name: string,
  useStore: StoreDefinition & (() => S),
  drop: (store: S) => unknown = (store) => (store as S & { $reset: () => unknown }).$reset(),
): void {
  ownUserState(name, {
    drop: () => drop(useStore()),
    isEmpty: () => {
      const created = getActivePinia()?.state.value[useStore.$id]
      return created === undefined || JSON.stringify(created) === initialStates.get(useStore.$id)
    },
  })
}
