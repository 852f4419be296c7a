; A shop slip for a sale or return document, printed as a non-fiscal
; document: the goods with their discounts, the total, the tenders with
; masked card numbers and the change. Fields are ~NAME~FORMAT~ with a printf
; FORMAT; a backquote starts a new line; lines are 32 characters wide.
; SALEITEM=~AUTO~ would lay each goods line out by itself instead.
[MAIN]
FPTEMPLATE=1
TEMPLATETYPESET=1
LANGID=1033
DESCRIPTION=Shop slip
DESCRIPTION2=Goods with their discounts, the total in large print, the tenders with masked card numbers, and the change.
COMPONENTCOUNT=1

[DOCUMENT0HEADER]
LINESCOUNT=4
LINE0="         QEL DEMO SHOP"
LINE1="Slip no. ~FOREIGNID~~"
LINE2="~CREATEDATETIME~%s~"
LINE3="================================"

[DOCUMENT0TABLE]
CLIENTITEM="Customer: ~FIRSTNAME~%s~ ~LASTNAME~%s~"
SALEITEM="~NAME~%s~`~QUANTITYUNIT~  %-10s~x ~PRICE~%8.2f~ =~TOTAL~%8.2f~"
DISCOUNTITEM="  ~STDNAME~%-8s~~PERCENT~%6.2f~%~TOTAL~%15.2f~"
TOTALDISCOUNTITEM="~STDNAME~%-10s~~PERCENT~%6.2f~%~TOTAL~%15.2f~"
BEFOREDOCTOTALLINE="--------------------------------"
DOCTOTALLINE="TOTAL~TOTAL~%11.2f~"
EMPHASIZEDOCTOTALLINE=1
TENDERITEM="~TENDERNAME~%-20s~~TOTAL~%12.2f~"
TENDERITEMEX="~TENDERNAME~%-20s~~TOTAL~%12.2f~`  card **** ~CARD_NUMBER_ELLIPSIS~%s~"

[DOCUMENT0FOOTER]
LINESCOUNT=2
LINE0="--------------------------------"
LINE1="  Thank you for your purchase!"
