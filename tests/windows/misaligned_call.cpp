#include "misaligned_call.h"

#if defined(KQ_INDS_HOST_MISALIGNED_CALLS)
// The arguments go below a boundary chosen so that the stack pointer at the
// call is the requested number of bytes above it; the frame pointer restores
// the caller's stack whatever the callee leaves.
__asm__(R"(
    .text
    .globl kq_misaligned_call
kq_misaligned_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %ebx
    movl %esp, %edi
    subl %ebx, %edi
    subl $16, %edi
    andl $-16, %edi
    addl 20(%ebp), %edi
    movl %edi, %esp
    xorl %ebx, %ebx
1:
    cmpl %ecx, %ebx
    jge 2f
    movl (%esi,%ebx,4), %eax
    movl %eax, (%esp,%ebx,4)
    incl %ebx
    jmp 1b
2:
    call *8(%ebp)
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret

    .globl kq_stack_at_call
kq_stack_at_call:
    leal 4(%esp), %eax
    ret
)");
#endif
