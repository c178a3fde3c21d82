// A program that crashes on purpose: the Wine step checks with it that a crash ends its program at
// once, with the backtrace in the output, instead of holding it in a debugger.
int main() {
  // Read through a pointer the compiler cannot see the value of: a real access to address 0.
  int* volatile nowhere = nullptr;
  return *nowhere;
}
