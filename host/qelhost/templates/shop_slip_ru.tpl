; Товарный чек для документа продажи или возврата, печатается как
; нефискальный документ: товары со скидками, итог, оплаты со скрытыми
; номерами карт и сдача. Поля: ~ИМЯ~ФОРМАТ~ с форматом printf; обратный
; апостроф начинает новую строку; ширина строки 32 символа.
; SALEITEM=~AUTO~ выводит строку товара автоматически.
[MAIN]
FPTEMPLATE=1
TEMPLATETYPESET=1
LANGID=1049
DESCRIPTION=Товарный чек
DESCRIPTION2=Товары со скидками, итог крупным шрифтом, оплаты со скрытыми номерами карт и сдача.
COMPONENTCOUNT=1

[DOCUMENT0HEADER]
LINESCOUNT=4
LINE0="        МАГАЗИН QEL DEMO"
LINE1="Товарный чек № ~FOREIGNID~~"
LINE2="~CREATEDATETIME~%s~"
LINE3="================================"

[DOCUMENT0TABLE]
CLIENTITEM="Покупатель: ~FIRSTNAME~%s~ ~LASTNAME~%s~"
SALEITEM="~NAME~%s~`~QUANTITYUNIT~  %-10s~x ~PRICE~%8.2f~ =~TOTAL~%8.2f~"
DISCOUNTITEM="  ~STDNAME~%-8s~~PERCENT~%6.2f~%~TOTAL~%15.2f~"
TOTALDISCOUNTITEM="~STDNAME~%-10s~~PERCENT~%6.2f~%~TOTAL~%15.2f~"
BEFOREDOCTOTALLINE="--------------------------------"
DOCTOTALLINE="ИТОГ~TOTAL~%12.2f~"
EMPHASIZEDOCTOTALLINE=1
TENDERITEM="~TENDERNAME~%-20s~~TOTAL~%12.2f~"
TENDERITEMEX="~TENDERNAME~%-20s~~TOTAL~%12.2f~`  карта **** ~CARD_NUMBER_ELLIPSIS~%s~"

[DOCUMENT0FOOTER]
LINESCOUNT=2
LINE0="--------------------------------"
LINE1="     Спасибо за покупку!"
