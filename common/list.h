// The intrusive circular doubly linked list with a head node, shared by the work queue and the
// query parameters. An empty list's head links to itself both ways; a node taken off a list
// has both links overwritten with the poison value before anyone frees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelog {

struct ListLinks {
  ListLinks* Next;
  ListLinks* Previous;
};

constexpr std::uintptr_t kListPoison = 0xBAADF00Du;

inline ListLinks* PoisonedLink() { return reinterpret_cast<ListLinks*>(kListPoison); }

inline void InitializeList(ListLinks* head) {
  head->Next = head;
  head->Previous = head;
}

inline bool IsListEmpty(const ListLinks* head) { return head->Next == head; }

inline void InsertListTail(ListLinks* head, ListLinks* node) {
  node->Next = head;
  node->Previous = head->Previous;
  head->Previous->Next = node;
  head->Previous = node;
}

// Unlinks node from whatever list holds it and poisons its links.
inline void RemoveListNode(ListLinks* node) {
  node->Previous->Next = node->Next;
  node->Next->Previous = node->Previous;
  node->Next = PoisonedLink();
  node->Previous = PoisonedLink();
}

// Takes the first node off a non-empty list.
inline ListLinks* RemoveListHead(ListLinks* head) {
  ListLinks* first = head->Next;
  RemoveListNode(first);
  return first;
}

// The record that holds a list node, given the node's field.
#define ZELOG_CONTAINING_RECORD(node, Type, field) \
  (reinterpret_cast<Type*>(reinterpret_cast<char*>(node) - offsetof(Type, field)))

}  // namespace zelog
