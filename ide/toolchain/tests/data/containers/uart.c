/* uart driver */
void uart_init(void) { }
int uart_get(void) { return 0; }
void uart_put(int c) { (