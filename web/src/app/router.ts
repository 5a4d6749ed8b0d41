import { createRouter, createWebHashHistory, type RouterHistory, type Router } from 'vue-router'
import { useAuthStore } from '@/stores/auth'
import { useImapStore } from '@/stores/imap'

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth: boolean
    /** A view that fills its window alone (the notification window). */
    standalone?: boolean
  }
}

const signedIn = { requiresAuth: true }

/**
 * The page's routes. Each view is a module of its own, fetched when its route is first shown; the
 * main views render inside the main layout.
 */
export function createAppRouter(history: RouterHistory = createWebHashHistory()): Router {
  const router = createRouter({
    history,
    routes: [
      {
        path: '/login',
        name: 'login',
        component: () => import('@/views/login/LoginView.vue'),
        meta: { requiresAuth: false },
      },
      {
        path: '/',
        component: () => import('@/views/layout/MainLayout.vue'),
        children: [
          {
            path: '',
            name: 'mail',
            component: () => import('@/views/mail/MailView.vue'),
            meta: signedIn,
          },
          {
            path: 'calendar',
            name: 'calendar',
            component: () => import('@/views/calendar/CalendarView.vue'),
            meta: signedIn,
          },
          {
            path: 'contacts',
            name: 'contacts',
            component: () => import('@/views/contacts/ContactsView.vue'),
            meta: signedIn,
          },
          {
            path: 'files',
            name: 'files',
            component: () => import('@/views/files/FilesView.vue'),
            meta: signedIn,
          },
          {
            path: 'chat',
            name: 'chat',
            component: () => import('@/views/chat/ChatView.vue'),
            meta: signedIn,
          },
          {
            path: 'notes',
            name: 'notes',
            component: () => import('@/views/notes/NotesView.vue'),
            meta: signedIn,
          },
          {
            path: 'tasks',
            name: 'tasks',
            component: () => import('@/views/tasks/TasksView.vue'),
            meta: signedIn,
          },
          {
            path: 'settings',
            name: 'settings',
            component: () => import('@/views/settings/SettingsView.vue'),
            meta: signedIn,
          },
        ],
      },
      {
        path: '/notify-center',
        name: 'notify-center',
        component: () => import('@/views/notify/NotificationCenter.vue'),
        meta: { requiresAuth: false, standalone: true },
      },
    ],
  })

  router.beforeEach((to) => {
    const auth = useAuthStore()
    // a remembered sign-in under way shows the views with what the page kept of the user
    if (to.meta.requiresAuth && !auth.isLoggedIn && !auth.resuming) {
      return { name: 'login', query: { redirect: to.fullPath } }
    }
    if (to.name === 'login' && auth.isLoggedIn) return { name: 'mail' }
    return true
  })

  // A mail route naming an IMAP folder shows that account and mailbox.
  router.afterEach((to) => {
    const folder = to.query.folder
    if (to.name === 'mail' && typeof folder === 'string') {
      void useImapStore().openFolderPath(folder)
    }
  })

  return router
}
