#pragma once

// Marks a pixel loop where an operation spends its time. Such loops are kept out of line:
// inlined into their caller's loop the compiler tends to fuse them into scalar code. On x86-64
// they are also built for AVX2 and the processor's best version is picked when the program
// loads (twice the samples per instruction of the SSE2 baseline).
#if defined(__SANITIZE_THREAD__)
// The loader picks a version before the thread sanitizer's runtime is up, which it cannot
// survive: such builds have the baseline version only.
#define QM_HOT_LOOP [[gnu::noinline]]
#elif defined(__x86_64__) && defined(__clang__)
// A function with versions is never inlined anyway, and clang refuses noinline beside them.
#define QM_HOT_LOOP [[gnu::target_clones("avx2", "default")]]
#elif defined(__x86_64__) && defined(__GNUC__)
#define QM_HOT_LOOP [[gnu::noinline, gnu::target_clones("avx2", "default")]]
#else
#define QM_HOT_LOOP [[gnu::noinline]]
#endif
