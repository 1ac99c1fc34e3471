// The few functions and types of qemu's plugin API (version 1, qemu 7.2) that
// the cycle plugin uses, declared from the API's documentation
// (docs/devel/tcg-plugins.rst and the header's comments, qemu 7.2): Debian
// ships qemu without the header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint64_t qemu_plugin_id_t;
// Packed by qemu: its bits are read through qemu_plugin_mem_size_shift() and
// qemu_plugin_mem_is_store(), not directly.
typedef uint32_t qemu_plugin_meminfo_t;
// Left incomplete, so code here can only hold pointers to them. qemu owns both, and they are valid
// only during the translation callback: copy out what is needed later.
struct qemu_plugin_tb;
struct qemu_plugin_insn;
struct qemu_info_t;

// Passed to qemu as plain numbers (0, 1, 2), so the order must stay.
enum qemu_plugin_cb_flags {
    QEMU_PLUGIN_CB_NO_REGS,
    QEMU_PLUGIN_CB_R_REGS,
    QEMU_PLUGIN_CB_RW_REGS,
};

// Works as a bit mask: W follows R as 2, and RW is 3, both bits set.
enum qemu_plugin_mem_rw {
    QEMU_PLUGIN_MEM_R = 1,
    QEMU_PLUGIN_MEM_W,
    QEMU_PLUGIN_MEM_RW,
};

typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info,
                                          uint64_t vaddr, void* userdata);

// cb runs when a block is translated, not each time it executes; per-execution callbacks are
// attached from inside it.
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
// qemu keeps userdata and hands it back at each execution, so what it points to must outlive the
// translation callback.
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw,
                                      void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
// idx runs from 0 to qemu_plugin_tb_n_insns() - 1.
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);
const void* qemu_plugin_insn_data(const struct qemu_plugin_insn* insn);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
// Null when qemu knows no symbol for the address.
const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
// The size is a power of two: a shift of 3 means 1 << 3 = 8 bytes.
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);

// What the plugin itself exports to qemu.
__attribute__((visibility("default"))) extern const int qemu_plugin_version;
// qemu looks this up by its unmangled name when it loads the plugin; a non-zero result makes the
// load fail.
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv);
}
