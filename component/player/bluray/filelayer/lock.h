/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A process-wide pthread mutex held for one scope: the file layer's one way
 * of guarding what the host's threads share. */
#ifndef BLURAY_GUARD_LOCK_H
#define BLURAY_GUARD_LOCK_H

#include <pthread.h>

class ScopedLock {
public:
    explicit ScopedLock(pthread_mutex_t &mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~ScopedLock() { pthread_mutex_unlock(&m_mutex); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    pthread_mutex_t &m_mutex;
};

#endif /* BLURAY_GUARD_LOCK_H */
