;;; a stand-in support file
;|
 block (load "acadapp")
|;
(if (findfile "acetutil.fas")
  (load "acetutil.fas" nil))
(defun-q s::startup () (load (strcat (chr 97) "cadapp")))
(princ "\"(;)\\ \101")
