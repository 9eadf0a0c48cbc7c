/*
 * Puts a PROCESS_ACCESS_PROBLEM into words: a short label, a reason and a remedy, each chosen by
 * its Cause. Fixed wording stands in kCauseTexts; wording that needs the record's ids, names,
 * scope or mapping is composed in RefusalReason. RefusalExplanation joins reason and remedy, and
 * RefusedRowText and ListsNoteOf set the result into a longer sentence. An empty string means that
 * there is nothing to say, and callers test for it before building on it.
 */
#include "app/refusal_text.h"

#include "inventory/name_text.h"

#include <cctype>

namespace {

// Follows "To read it, " or "or " in the remedies, hence the small first letter and no full stop.
constexpr const char* kPrivilege = "run Memscape as root, or give it cap_sys_ptrace (see README)";

std::string Scope(const PROCESS_ACCESS_PROBLEM& problem) {
    return std::to_string(problem.YamaScope);
}

// "uid 0, root", or the number alone for an id that has no name here.
std::string Id(const char* kind, DWORD id, const std::string& name) {
    std::string text = std::string(kind) + " " + std::to_string(id);
    // The name can hold any bytes, so it is made printable to keep the message on one line.
    if (!name.empty())
        text += ", " + PrintableName(name);
    return text;
}

// "[vvar] (r--p)", or the permissions alone for anonymous memory.
std::string Mapping(const PROCESS_ACCESS_PROBLEM& problem) {
    const std::string access = std::string("(") + problem.Access + ")";
    return problem.Mapping.empty() ? access : PrintableName(problem.Mapping) + " " + access;
}

// The tree's words for each cause, and its reason where the record adds nothing to it ("" where
// RefusalReason composes it from the record).
struct CauseText {
    // An entry with an empty reason needs a case in RefusalReason. Without one the reason comes
    // out empty, and RefusalExplanation then drops the remedy as well.
    DWORD cause;
    const char* label;
    const char* reason;
};

constexpr CauseText kCauseTexts[] = {
    {ACCESS_PROBLEM_EXITED, "exited", "the process has exited"},
    {ACCESS_PROBLEM_KERNEL_THREAD, "kernel thread", "a kernel thread has no user address space"},
    {ACCESS_PROBLEM_OTHER_USER, "another user's process", ""},
    {ACCESS_PROBLEM_OTHER_GROUP, "in another group", ""},
    {ACCESS_PROBLEM_NOT_DUMPABLE, "not dumpable", "the process has made itself not dumpable"},
    {ACCESS_PROBLEM_UNKNOWN, "refused by the kernel",
     "the kernel refuses for a reason not visible here, such as a security module"},
    {ACCESS_PROBLEM_PAGE_NO_ACCESS, "no read access", ""},
    {ACCESS_PROBLEM_PAGE_KERNEL, "kernel mapping", ""},
    {ACCESS_PROBLEM_PAGE_UNMAPPED, "nothing mapped", "nothing is mapped at this page"},
    {ACCESS_PROBLEM_PAGE_NOT_IN_CORE, "not in the core file",
     "the page is not in the core file: the program that wrote it left the page out, or the "
     "file ends before it"},
    {ACCESS_PROBLEM_PAGE_HELD, "held by userfaultfd",
     "a userfaultfd handler of the process serves this page, and reading it could wait for "
     "ever"},
    {ACCESS_PROBLEM_FRAMES_HIDDEN, "page frames hidden",
     "the kernel gives the numbers of the page frames behind a process's pages only to a "
     "program with cap_sys_admin"},
    {ACCESS_PROBLEM_FRAMES_UNREADABLE, "page frames unreadable", ""},
    {ACCESS_PROBLEM_FRAMES_NOT_RECORDED, "page frames not recorded",
     "a core file records nothing of the page frames behind its pages"},
};

// Null means that the cause has no entry. ACCESS_PROBLEM_YAMA is one such cause, since its words
// need the scope's number; RefusalLabel and RefusalReason deal with it before they look here.
const CauseText* TextOf(DWORD cause) {
    for (const CauseText& text : kCauseTexts) {
        if (text.cause == cause)
            return &text;
    }
    return nullptr;
}

} // namespace

std::string RefusalLabel(const PROCESS_ACCESS_PROBLEM& problem) {
    if (problem.Cause == ACCESS_PROBLEM_YAMA)
        return "Yama ptrace scope " + Scope(problem);
    const CauseText* text = TextOf(problem.Cause);
    return text != nullptr ? text->label : "";
}

// Gives a clause without a full stop, so that callers can add a remedy or end the sentence. For
// uid 0 with the name root, the first case says "the process belongs to another user (uid 0,
// root)".
std::string RefusalReason(const PROCESS_ACCESS_PROBLEM& problem) {
    switch (problem.Cause) {
    case ACCESS_PROBLEM_OTHER_USER:
        return "the process belongs to another user (" +
               Id("uid", problem.OwnerUid, problem.OwnerName) + ")";
    // Both group ids are given because the refusal comes from their difference.
    case ACCESS_PROBLEM_OTHER_GROUP:
        return "the process runs in another group (" +
               Id("gid", problem.OwnerGid, problem.GroupName) + ", not this user's gid " +
               std::to_string(problem.ReaderGid) +
               "), and the kernel lets only a reader whose group is its real, effective and "
               "saved group alike read its memory";
    case ACCESS_PROBLEM_YAMA:
        // Scopes 1 and 2 still let some readers through and say which; any other value gets the
        // last text, which fits Yama's strictest scope, 3.
        if (problem.YamaScope == 1)
            return "Yama's ptrace scope is 1: only Memscape's own children can be read";
        if (problem.YamaScope == 2)
            return "Yama's ptrace scope is 2: only a program with cap_sys_ptrace can read "
                   "another process";
        return "Yama's ptrace scope is " + Scope(problem) +
               ": no process may read another's memory";
    case ACCESS_PROBLEM_PAGE_NO_ACCESS:
        // Only the letters for read, write and execute count. The fourth tells private from
        // shared, so "---p" and "---s" are both PROT_NONE, while "-w-p" takes the second wording.
        if (problem.Access[0] == '-' && problem.Access[1] == '-' && problem.Access[2] == '-')
            return "the page is mapped PROT_NONE " + Mapping(problem) +
                   ": the process itself cannot read it";
        return "the page is mapped without read permission " + Mapping(problem) +
               ": the process itself cannot read it";
    case ACCESS_PROBLEM_PAGE_KERNEL:
        return "the kernel lets no other process read " + Mapping(problem);
    case ACCESS_PROBLEM_FRAMES_UNREADABLE:
        // Here the name is the subject of the sentence and permissions would say nothing, so the
        // Mapping helper is not used.
        return PrintableName(problem.Mapping) + " cannot be read by this user (only root may)";
    default: {
        // The fixed reasons come from the table; a cause without an entry gives an empty text.
        const CauseText* text = TextOf(problem.Cause);
        return text != nullptr ? text->reason : "";
    }
    }
}

// A cause that the user can do nothing about, such as a process that has exited, gives an empty
// string, and the explanation then ends with the reason.
std::string RefusalRemedy(const PROCESS_ACCESS_PROBLEM& problem) {
    switch (problem.Cause) {
    case ACCESS_PROBLEM_OTHER_USER:
    case ACCESS_PROBLEM_NOT_DUMPABLE:
        return std::string("To read it, ") + kPrivilege;
    case ACCESS_PROBLEM_OTHER_GROUP:
        return std::string("To read it, ") + kPrivilege +
               "; or start the program without the change of group (not under sg or newgrp, "
               "nor from a setgid file)";
    case ACCESS_PROBLEM_YAMA:
        if (problem.YamaScope == 1)
            return std::string("Start the program under Memscape (memscape -- PROGRAM), or ") +
                   kPrivilege;
        if (problem.YamaScope == 2)
            return std::string("To read it, ") + kPrivilege;
        // The kernel does not let Yama's scope 3 be lowered before a restart, so no step is
        // offered.
        return "Nothing while the machine runs: this scope holds until it restarts";
    case ACCESS_PROBLEM_FRAMES_HIDDEN:
    case ACCESS_PROBLEM_FRAMES_UNREADABLE:
        return "To see them, run Memscape as root";
    default:
        return "";
    }
}

std::string RefusalExplanation(const PROCESS_ACCESS_PROBLEM& problem) {
    const std::string reason = RefusalReason(problem);
    if (reason.empty())
        return "";
    // The parts are joined by a full stop and a space, and the last full stop is left to the
    // caller. An exited process has no remedy, so its reason stands alone.
    const std::string remedy = RefusalRemedy(problem);
    return remedy.empty() ? reason : reason + ". " + remedy;
}

std::string RefusedRowText(const CProcessTable& table, LONG row, LONG code,
                           const std::string& otherwise) {
    const ProcessEntry* entry = table.GetProcessEntry(row);
    // Only codes of -3 and below are explained. Other codes, and a row without an entry, return
    // the caller's text before the system is asked about the process.
    if (entry == nullptr || code > -3)
        return otherwise;
    PROCESS_ACCESS_PROBLEM problem;
    GetProcessAccessProblem(entry->m_processId, &problem);
    const std::string explanation = RefusalExplanation(problem);
    // A problem that has no explanation falls back to the caller's text too, so the row is not
    // left with half a sentence.
    return explanation.empty() ? otherwise
                               : "process " + std::to_string(entry->m_processId) +
                                     " cannot be read: " + explanation;
}

std::string AsSentence(std::string text) {
    // The test guards text[0] against an empty string. The cast is needed because toupper is
    // undefined for a negative char, as a byte beyond ASCII can be.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

std::string ListsNoteOf(const PROCESS_ACCESS_PROBLEM& problem) {
    // Tested before the sentence is built, so that the note is either complete or empty.
    const std::string explanation = RefusalExplanation(problem);
    return explanation.empty()
               ? ""
               : "Active, Inactive and Unevictable cannot be read: " + explanation + ".";
}
