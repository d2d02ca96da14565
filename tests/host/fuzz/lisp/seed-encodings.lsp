(princ "÷–Å\") ;| Å|; |;
(load "‰∏≠.lsp")(load "acadapp